// libFuzzer target for the boundary buffer and the C entry points.
//
// Any bytes are read as a request and as a response (to a fixed reference
// request). What decodes must be read exactly: it encodes back to the same
// bytes and decodes again to the same tokens. The same bytes then go through
// `wendle_roundtrip` in every mode and through `wendle_expand`: each must
// answer with a response that decodes (the item back, the expansion, or an
// error message for a malformed request), never crash.
//
// Seeds: given an empty (or missing) corpus directory as its first
// argument, the target first writes encoder-made buffers into it: requests
// lexed from a few functions, and responses to the reference request in
// every encoding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "abi/buffer.h"
#include "abi/entry.h"
#include "front/instrument.h"
#include "syntax/lexer.h"

namespace {

using namespace wendle;
using syntax::Delimiter;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "abi_fuzz: %s\n", what);
  std::abort();
}

bool same_bytes(const abi::Buffer& b, std::span<const uint8_t> bytes) {
  return b.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), b.data());
}

// A request as its streams and span count, lexed from source text.
struct Sample {
  uint32_t span_count = 0;
  TokenStream args;
  TokenStream item;
};

Sample lex_sample(std::string_view args, std::string_view item) {
  syntax::SourceMap map;
  auto a = syntax::lex(args, map);
  auto i = syntax::lex(item, map);
  require(a.ok() && i.ok(), "a seed does not lex");
  return {static_cast<uint32_t>(map.size()), a.value(), i.value()};
}

// Shapes the lexer never makes: an invisible group, joined and call-site
// spans, a delimiter whose three spans differ.
Sample built_sample() {
  auto in = [](uint32_t id) { return Span::input(id); };
  TokenStream inner({TokenTree::ident("u8", in(2)), TokenTree::punct(':', Spacing::Joint, Span::call_site()),
                     TokenTree::punct(':', Spacing::Alone, in(3))});
  TokenStream item(
      {TokenTree::ident("fn", in(0)), TokenTree::ident("f", in(1)),
       TokenTree::group(Delimiter::Parenthesis, TokenStream(), Span{1, 4}, in(1), in(4)),
       TokenTree::group(Delimiter::None, inner, in(2)),
       TokenTree::group(Delimiter::Brace, TokenStream({TokenTree::literal("0x1_u8", Span{2, 3})}), Span::call_site())});
  return {5, TokenStream(), item};
}

// The request every response refers to: the fuzzer's responses index its
// input trees and spans.
struct Reference {
  uint32_t span_count = 0;
  std::vector<TokenTree> inputs;
  TokenStream item;  // decoded, with origins
  TokenStream args;
  std::vector<uint8_t> bytes;
};

Sample reference_sample() {
  return lex_sample(R"(level = "debug", err, fields(user = %name, n = ?x.len()))",
                    R"(
/// Greets.
pub async fn greet<'a, T: Clone>(r#type: &'a str, größe: [u8; 4]) -> Result<String, Error>
where
    T: Default,
{
    let s = format!("hello {}", r#type);
    if größe[0] == b'x' { return Err(Error::new(1.5e3, r"raw", 'c')); }
    Ok(s)
}
)");
}

const Reference& reference() {
  static const Reference ref = [] {
    Sample s = reference_sample();
    abi::Buffer b = abi::encode_request(s.span_count, s.args, s.item);
    auto req = abi::decode_request(b.bytes());
    require(req.ok(), "the reference request does not decode");
    Reference r;
    r.span_count = req->span_count;
    r.inputs = abi::input_trees(req->args, req->item);
    r.item = req->item;
    r.args = req->args;
    r.bytes.assign(b.data(), b.data() + b.size());
    return r;
  }();
  return ref;
}

// Input trees are numbered in preorder, and a group's stream carries the
// group's number.
void check_origins(const TokenStream& s, uint32_t& next) {
  for (const TokenTree& t : s) {
    require(t.origin() == next++, "input tree numbered out of preorder");
    if (!t.is_group()) continue;
    require(t.stream().origin() == t.origin(), "input group's stream without the group's number");
    check_origins(t.stream(), next);
  }
}

void check_request(std::span<const uint8_t> bytes, const abi::Request& req) {
  abi::Buffer again = abi::encode_request(req.span_count, req.args, req.item);
  require(same_bytes(again, bytes), "a decoded request encodes to other bytes");
  auto back = abi::decode_request(again.bytes());
  require(back.ok(), "a re-encoded request does not decode");
  require(back->span_count == req.span_count && back->tree_count == req.tree_count, "request counts changed");
  require(syntax::same_tokens(back->args, req.args) && syntax::same_tokens(back->item, req.item),
          "a request's tokens changed in a round trip");
  uint32_t next = 0;
  check_origins(req.args, next);
  check_origins(req.item, next);
  require(next == req.tree_count, "tree count is not the number of input trees");
}

void check_response(std::span<const uint8_t> bytes, const abi::Response& resp) {
  const Reference& ref = reference();
  if (resp.error) {
    require(same_bytes(abi::encode_error(*resp.error), bytes), "a decoded error encodes to other bytes");
    return;
  }
  abi::Buffer by_origin = abi::encode_response(resp.tokens, abi::Encoding::ByOrigin);
  require(same_bytes(by_origin, bytes), "a decoded response encodes to other bytes");
  abi::Buffer full = abi::encode_response(resp.tokens, abi::Encoding::Full);
  auto back = abi::decode_response(full.bytes(), ref.span_count, ref.inputs);
  require(back.ok() && !back->error, "a response re-encoded in full does not decode");
  require(syntax::same_tokens(back->tokens, resp.tokens), "a response's tokens changed in a round trip");
}

// An entry's answer: 0, and a response that decodes against the request
// (when there was one) or an error message (when there was none).
abi::Response take_answer(int32_t rc, uint8_t* out, size_t out_len, const abi::Request* req,
                          const std::vector<TokenTree>& inputs) {
  require(rc == 0 && out != nullptr, "an entry gave no response");
  auto resp = abi::decode_response({out, out_len}, req ? req->span_count : 0, inputs);
  wendle_free(out, out_len);
  require(resp.ok(), "an entry's response does not decode");
  require(req || resp->error, "a malformed request was answered with tokens");
  return std::move(resp).value();
}

void drive_entries(std::span<const uint8_t> bytes, const abi::Request* req) {
  std::vector<TokenTree> inputs;
  if (req) inputs = abi::input_trees(req->args, req->item);
  for (uint32_t mode : {WENDLE_ROUNDTRIP_FULL, WENDLE_ROUNDTRIP_REFS, WENDLE_ROUNDTRIP_STREAMS}) {
    uint8_t* out = nullptr;
    size_t out_len = 0;
    int32_t rc = wendle_roundtrip(bytes.data(), bytes.size(), mode, &out, &out_len);
    abi::Response r = take_answer(rc, out, out_len, req, inputs);
    if (req) require(!r.error && syntax::same_tokens(r.tokens, req->item), "a round trip lost the item");
  }
  uint8_t* out = nullptr;
  size_t out_len = 0;
  int32_t rc = wendle_expand(bytes.data(), bytes.size(), &out, &out_len);
  abi::Response r = take_answer(rc, out, out_len, req, inputs);
  // Failures of the expansion are compile-error tokens; an error response
  // for a valid request means the engine threw.
  if (req && r.error) {
    std::fprintf(stderr, "abi_fuzz: %s\n", r.error->c_str());
    require(false, "the expansion of a valid request failed");
  }
}

// ---------------------------------------------------------------------------
// Seeds

std::vector<abi::Buffer> seed_buffers() {
  std::vector<abi::Buffer> seeds;
  const Reference& ref = reference();
  std::vector<Sample> requests = {
      reference_sample(),
      lex_sample(R"(level = "debug", ret)", "fn add(a: u32, b: u32) -> u32 { a + b }"),
      lex_sample("skip_all, name = \"n\", target = \"t\", parent = None",
                 "impl<T> S<T> { #[inline] pub(crate) fn m(&mut self, x: &[T]) -> usize { x.len() } }"),
      lex_sample("", "fn f() { (((([[{x}]])))); let _ = |a, b| a ^ b >> 2 ..= 3; }"),
      lex_sample("ret(Display), err(level = \"warn\")", "const fn c() -> ! { loop {} }"),
      lex_sample("", ""),
      built_sample(),
  };
  for (const Sample& s : requests) seeds.push_back(abi::encode_request(s.span_count, s.args, s.item));

  // Responses to the reference request: by reference, in full, new groups
  // around input streams, the expansion itself, and an error.
  seeds.push_back(abi::encode_response(ref.item, abi::Encoding::ByOrigin));
  seeds.push_back(abi::encode_response(ref.item, abi::Encoding::Full));
  std::vector<TokenTree> renewed;
  for (const TokenTree& t : ref.item) {
    renewed.push_back(
        t.is_group() ? TokenTree::group(t.delimiter(), t.stream(), t.span(), t.span_open(), t.span_close()) : t);
    if (!t.is_group()) renewed.back().set_origin(syntax::kNoOrigin);
  }
  seeds.push_back(abi::encode_response(TokenStream(std::move(renewed))));
  seeds.push_back(abi::encode_response(front::instrument(ref.args, ref.item)));
  seeds.push_back(abi::encode_error("expected `,`, found `ü`"));
  return seeds;
}

// Writes the seeds into `dir` when it is missing or empty.
void write_seeds(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::exists(dir, ec)) {
    if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return;
  } else if (!std::filesystem::create_directories(dir, ec)) {
    return;
  }
  std::vector<abi::Buffer> seeds = seed_buffers();
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream f(dir / ("seed-" + std::to_string(i)), std::ios::binary);
    f.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
  }
  std::fprintf(stderr, "abi_fuzz: wrote %zu seeds to %s\n", seeds.size(), dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  (void)reference();
  for (int i = 1; i < *argc; ++i) {
    std::string_view arg = (*argv)[i];
    if (arg.empty() || arg[0] == '-') continue;
    write_seeds(std::filesystem::path(arg));
    break;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  auto req = abi::decode_request(bytes);
  if (req.ok()) check_request(bytes, *req);
  const Reference& ref = reference();
  auto resp = abi::decode_response(bytes, ref.span_count, ref.inputs);
  if (resp.ok()) check_response(bytes, *resp);
  drive_entries(bytes, req.ok() ? &*req : nullptr);
  return 0;
}
