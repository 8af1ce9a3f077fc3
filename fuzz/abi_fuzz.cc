// libFuzzer target for the boundary buffer and the C entry points.
//
// Any bytes are read as a request and as a response (to a fixed reference
// request). What decodes must be read exactly: a request is written again
// from its decoded trees, with the groups that were sent opaque as `Opaque`
// records and the sections in the order read, and must give the same bytes
// (without opaque groups and sections, the engine's own encoder must give
// them too); every tree number below the tree count belongs to exactly one
// decoded tree, an opened group's stream carries the group's number, and an
// opaque group has no trees. A response encodes back to the same bytes and
// decodes again to the same tokens or needs.
//
// The same bytes then go through `wendle_roundtrip` in every mode and through
// `wendle_expand`, driven as a host drives it: while the engine answers with
// a need, every entry must name an opaque group of the request, and the
// target appends a section for each (the fuzzed request has no real contents
// for them, so an empty stream or `a + (b)`, walked as the entry says) and
// calls again, for at most `tools::kMaxRounds` calls. Every answer must decode
// against the request's trees, and a valid request never gets an error
// response (failures of the expansion are compile-error tokens).
//
// Seeds: given an empty (or missing) corpus directory as its first
// argument, the target first writes encoder-made buffers into it: requests
// lexed from a few functions, with every tree sent and with groups opaque,
// grown round by round by the sections the engine asks for; the engine's
// answers to them (needs and tokens); responses to the reference request in
// every encoding, and an error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "abi/buffer.h"
#include "abi/entry.h"
#include "front/instrument.h"
#include "syntax/lexer.h"
#include "tools/support/codec.h"
#include "tools/support/host.h"

namespace {

using namespace wendle;
using syntax::Delimiter;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenKind;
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

uint32_t get32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// ---------------------------------------------------------------------------
// A second writer of the documented layout, independent of the encoder: it
// writes what the encoder cannot, groups sent opaque and sections.

struct Writer {
  std::vector<uint8_t> v;

  void u8(uint8_t x) { v.push_back(x); }
  void u32(uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  }
  void put32(size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
  }
  void span(Span s) {
    u32(s.lo);
    u32(s.hi);
  }
  // Writes `s` in preorder, a group for which `opaque(group)` holds as an
  // `Opaque` record; gives the number of records written.
  template <class Opaque>
  uint32_t stream(const TokenStream& s, Opaque&& opaque) {
    struct Range {
      const TokenTree* it;
      const TokenTree* end;
    };
    uint32_t records = 0;
    u32(static_cast<uint32_t>(s.size()));
    std::vector<Range> stack = {{s.begin(), s.end()}};
    while (!stack.empty()) {
      if (stack.back().it == stack.back().end) {
        stack.pop_back();
        continue;
      }
      const TokenTree& t = *stack.back().it++;
      ++records;
      switch (t.kind()) {
        case TokenKind::Ident:
        case TokenKind::Literal:
          u8(static_cast<uint8_t>(t.is_ident() ? abi::Tag::Ident : abi::Tag::Literal));
          span(t.span());
          u32(static_cast<uint32_t>(t.text().size()));
          v.insert(v.end(), t.text().begin(), t.text().end());
          break;
        case TokenKind::Punct:
          u8(static_cast<uint8_t>(abi::Tag::Punct));
          u8(static_cast<uint8_t>(t.punct_char()));
          u8(t.is_joint() ? 1 : 0);
          span(t.span());
          break;
        case TokenKind::Group: {
          bool closed = opaque(t);
          u8(static_cast<uint8_t>(closed ? abi::Tag::Opaque : abi::Tag::Group));
          u8(static_cast<uint8_t>(t.delimiter()));
          span(t.span());
          span(t.span_open());
          span(t.span_close());
          if (closed) break;
          u32(static_cast<uint32_t>(t.stream().size()));
          stack.push_back({t.stream().begin(), t.stream().end()});
          break;
        }
      }
    }
    return records;
  }
  // Appends a section for group #group whose first tree is #first; gives the
  // number of trees in it.
  template <class Opaque>
  uint32_t section(uint32_t group, uint32_t first, const TokenStream& contents, Opaque&& opaque) {
    u32(group);
    u32(first);
    size_t length_at = v.size();
    u32(0);
    uint32_t n = stream(contents, opaque);
    put32(length_at, static_cast<uint32_t>(v.size() - length_at - 4));
    return n;
  }
};

// ---------------------------------------------------------------------------
// Requests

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

// A decoded request's trees by number (null for a number no tree has), after
// checking that every number below the tree count is one tree's, that a
// walked group's stream carries the group's number and that an opaque group
// holds nothing. Without sections, the numbers also follow preorder.
std::vector<const TokenTree*> trees_by_number(const abi::Request& req, bool sections) {
  std::vector<const TokenTree*> by_number(req.tree_count, nullptr);
  uint32_t preorder = 0;
  struct Range {
    const TokenTree* it;
    const TokenTree* end;
  };
  std::vector<Range> stack = {{req.item.begin(), req.item.end()}, {req.args.begin(), req.args.end()}};
  while (!stack.empty()) {
    if (stack.back().it == stack.back().end) {
      stack.pop_back();
      continue;
    }
    const TokenTree& t = *stack.back().it++;
    require(t.origin() < req.tree_count, "a decoded tree numbered past the tree count");
    require(by_number[t.origin()] == nullptr, "two decoded trees with one number");
    by_number[t.origin()] = &t;
    if (!sections) require(t.origin() == preorder++, "input tree numbered out of preorder");
    if (!t.is_group()) continue;
    if (t.is_opaque()) {
      require(t.stream().empty(), "an opaque group with trees");
      continue;
    }
    require(t.stream().origin() == t.origin(), "input group's stream without the group's number");
    stack.push_back({t.stream().begin(), t.stream().end()});
  }
  for (const TokenTree* t : by_number) require(t != nullptr, "a tree number that no decoded tree has");
  return by_number;
}

// The host's table of input trees: entry #n is tree #n.
std::vector<TokenTree> input_table(const std::vector<const TokenTree*>& by_number) {
  std::vector<TokenTree> inputs;
  inputs.reserve(by_number.size());
  for (const TokenTree* t : by_number) inputs.push_back(*t);
  return inputs;
}

bool has_opaque(const TokenStream& args, const TokenStream& item) {
  bool any = false;
  for (const TokenStream* s : {&args, &item}) {
    std::vector<const TokenStream*> todo = {s};
    while (!todo.empty() && !any) {
      const TokenStream& cur = *todo.back();
      todo.pop_back();
      for (const TokenTree& t : cur) {
        any |= t.is_opaque();
        if (t.is_group()) todo.push_back(&t.stream());
      }
    }
  }
  return any;
}

// Checks a decoded request (see the top of the file) and gives its table of
// input trees.
std::vector<TokenTree> check_request(std::span<const uint8_t> bytes, const abi::Request& req) {
  size_t main_length = get32(bytes, abi::kHeaderSize + 4);
  size_t sections_at = abi::kHeaderSize + 8 + main_length;
  std::vector<uint32_t> opened;  // the sections' groups, in the order written
  for (size_t at = sections_at; at < bytes.size(); at += 12 + get32(bytes, at + 8)) opened.push_back(get32(bytes, at));
  std::vector<const TokenTree*> by_number = trees_by_number(req, !opened.empty());

  // Written again from the trees: the groups that sections opened and those
  // still opaque as `Opaque` records, each section numbered where the trees
  // before it end.
  std::unordered_set<uint32_t> sent_opaque(opened.begin(), opened.end());
  auto opaque = [&](const TokenTree& g) { return g.is_opaque() || sent_opaque.count(g.origin()); };
  Writer w;
  w.v.assign(bytes.begin(), bytes.begin() + abi::kHeaderSize);
  w.u32(req.span_count);
  w.u32(0);
  uint32_t next = w.stream(req.args, opaque);
  next += w.stream(req.item, opaque);
  w.put32(abi::kHeaderSize + 4, static_cast<uint32_t>(w.v.size() - abi::kHeaderSize - 8));
  for (uint32_t group : opened) next += w.section(group, next, by_number[group]->stream(), opaque);
  require(next == req.tree_count, "tree count is not the number of input trees");
  require(w.v.size() == bytes.size() && std::equal(w.v.begin(), w.v.end(), bytes.begin()),
          "a decoded request is written again to other bytes");

  if (opened.empty() && !has_opaque(req.args, req.item)) {
    abi::Buffer again = tools::encode_request(req.span_count, req.args, req.item);
    require(same_bytes(again, bytes), "a decoded request encodes to other bytes");
  } else if (!has_opaque(req.args, req.item)) {
    // Every group open: the same trees, all sent at once, decode to the same tokens.
    abi::Buffer whole = tools::encode_request(req.span_count, req.args, req.item);
    auto back = abi::decode_request(whole.bytes());
    require(back.ok(), "a request with every group opened does not encode whole");
    require(back->tree_count == req.tree_count, "a request with every group opened has another tree count sent whole");
    require(syntax::same_tokens(back->args, req.args) && syntax::same_tokens(back->item, req.item),
            "a request with every group opened changed sent whole");
  }
  return input_table(by_number);
}

// ---------------------------------------------------------------------------
// Responses

// The request every response refers to: the fuzzer's responses index its
// input trees and spans.
struct Reference {
  uint32_t span_count = 0;
  std::vector<TokenTree> inputs;
  TokenStream item;  // decoded, with origins
  TokenStream args;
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
    abi::Buffer b = tools::encode_request(s.span_count, s.args, s.item);
    auto req = abi::decode_request(b.bytes());
    require(req.ok(), "the reference request does not decode");
    Reference r;
    r.span_count = req->span_count;
    r.inputs = tools::input_trees(req->args, req->item);
    r.item = req->item;
    r.args = req->args;
    return r;
  }();
  return ref;
}

void check_response(std::span<const uint8_t> bytes, const tools::Response& resp) {
  const Reference& ref = reference();
  if (resp.error) {
    require(same_bytes(abi::encode_error(*resp.error), bytes), "a decoded error encodes to other bytes");
    return;
  }
  if (!resp.needs.empty()) {
    abi::Buffer again = abi::encode_need(resp.needs);
    require(same_bytes(again, bytes), "a decoded need encodes to other bytes");
    auto back = tools::decode_response(again.bytes(), ref.span_count, ref.inputs);
    require(back.ok() && back->needs.size() == resp.needs.size(), "a re-encoded need does not decode");
    for (size_t i = 0; i < resp.needs.size(); ++i)
      require(back->needs[i].group == resp.needs[i].group && back->needs[i].walk == resp.needs[i].walk,
              "a need's entries changed in a round trip");
    return;
  }
  abi::Buffer by_origin = abi::encode_response(resp.tokens, abi::Encoding::ByOrigin);
  require(same_bytes(by_origin, bytes), "a decoded response encodes to other bytes");
  abi::Buffer full = abi::encode_response(resp.tokens, abi::Encoding::Full);
  auto back = tools::decode_response(full.bytes(), ref.span_count, ref.inputs);
  require(back.ok() && !back->error, "a response re-encoded in full does not decode");
  require(syntax::same_tokens(back->tokens, resp.tokens), "a response's tokens changed in a round trip");
}

// ---------------------------------------------------------------------------
// The entries

// An entry's answer: 0, and a response that decodes against the request
// (when there was one) or an error message (when there was none).
tools::Response take_answer(int32_t rc, uint8_t* out, size_t out_len, const abi::Request* req,
                            const std::vector<TokenTree>& inputs) {
  require(rc == 0 && out != nullptr, "an entry gave no response");
  auto resp = tools::decode_response({out, out_len}, req ? req->span_count : 0, inputs);
  wendle_free(out, out_len);
  require(resp.ok(), "an entry's response does not decode");
  require(req || resp->error, "a malformed request was answered with tokens");
  return std::move(resp).value();
}

// The round trips give the item back; an opaque group, whose contents the
// engine does not hold, can go back only by reference, so writing it in full
// fails with an error response.
void drive_roundtrip(std::span<const uint8_t> bytes, const abi::Request* req, const std::vector<TokenTree>& inputs) {
  bool opaque = req && has_opaque(TokenStream(), req->item);
  bool opaque_top_level = false;
  if (req)
    for (const TokenTree& t : req->item) opaque_top_level |= t.is_opaque();
  for (uint32_t mode : {WENDLE_ROUNDTRIP_FULL, WENDLE_ROUNDTRIP_REFS, WENDLE_ROUNDTRIP_STREAMS}) {
    uint8_t* out = nullptr;
    size_t out_len = 0;
    int32_t rc = wendle_roundtrip(bytes.data(), bytes.size(), mode, &out, &out_len);
    tools::Response r = take_answer(rc, out, out_len, req, inputs);
    if (!req) continue;
    require(r.needs.empty(), "a round trip asked for groups");
    bool fails = mode == WENDLE_ROUNDTRIP_FULL ? opaque : mode == WENDLE_ROUNDTRIP_STREAMS && opaque_top_level;
    if (fails) {
      require(r.error.has_value(), "an opaque group was written in full");
      continue;
    }
    require(!r.error && syntax::same_tokens(r.tokens, req->item), "a round trip lost the item");
  }
}

// What the target sends for a group the engine asks for: nothing, or `a + (b)`.
TokenStream fake_contents(uint32_t group) {
  if (group % 2 == 0) return TokenStream();
  Span cs = Span::call_site();
  return TokenStream({TokenTree::ident("a", cs), TokenTree::punct('+', Spacing::Alone, cs),
                      TokenTree::group(Delimiter::Parenthesis, TokenStream({TokenTree::ident("b", cs)}), cs)});
}

void fail_with(const std::string& message, const char* what) {
  std::fprintf(stderr, "abi_fuzz: %s\n", message.c_str());
  require(false, what);
}

// `wendle_expand` as a host calls it, round by round (see the top of the file).
void drive_expand(std::span<const uint8_t> bytes, const abi::Request* first, std::vector<TokenTree> inputs) {
  std::vector<uint8_t> buf(bytes.begin(), bytes.end());
  std::optional<abi::Request> grown;
  const abi::Request* req = first;
  for (int round = 1;; ++round) {
    uint8_t* out = nullptr;
    size_t out_len = 0;
    int32_t rc = wendle_expand(buf.data(), buf.size(), &out, &out_len);
    tools::Response r = take_answer(rc, out, out_len, req, inputs);
    if (!req) return;
    if (r.error) fail_with(*r.error, "the expansion of a valid request failed");
    if (r.needs.empty()) return;
    require(round < tools::kMaxRounds, "the engine asked for more rounds than a host allows");

    std::unordered_set<uint32_t> named;
    Writer w;
    uint32_t next = req->tree_count;
    for (const abi::Need& need : r.needs) {
      require(need.group < inputs.size() && inputs[need.group].is_opaque(), "a need names no opaque group");
      require(named.insert(need.group).second, "a need names a group twice");
      bool shallow = need.walk == abi::Walk::Shallow;
      next += w.section(need.group, next, fake_contents(need.group), [&](const TokenTree&) { return shallow; });
    }
    buf.insert(buf.end(), w.v.begin(), w.v.end());
    auto again = abi::decode_request(buf);
    if (!again.ok()) fail_with(again.error().message(), "a request grown by the sections asked for does not decode");
    require(again->tree_count == next, "a grown request has another tree count");
    inputs = check_request(buf, *again);
    grown = std::move(again).value();
    req = &*grown;
  }
}

// ---------------------------------------------------------------------------
// Seeds

abi::Buffer copy_of(std::span<const uint8_t> bytes) {
  abi::Buffer b;
  b.reserve_more(bytes.size());
  b.put_bytes(bytes.data(), bytes.size());
  return b;
}

// The requests of a host's rounds for `s`, and the engine's answers.
void add_rounds(const Sample& s, abi::Walk walk, std::vector<abi::Buffer>& seeds) {
  tools::RequestWriter request(s.span_count, s.args, s.item, walk);
  for (int round = 1; round <= tools::kMaxRounds; ++round) {
    const abi::Buffer& b = request.buffer();
    seeds.push_back(copy_of(b.bytes()));
    uint8_t* out = nullptr;
    size_t out_len = 0;
    require(wendle_expand(b.data(), b.size(), &out, &out_len) == 0, "the engine gave a seed no answer");
    seeds.push_back(copy_of({out, out_len}));
    auto response = tools::decode_response({out, out_len}, s.span_count, request.inputs());
    wendle_free(out, out_len);
    require(response.ok() && !response->error, "the engine failed on a seed");
    if (response->needs.empty()) return;
    for (const abi::Need& need : response->needs)
      require(request.add_section(need.group, need.walk), "the engine asked a seed for no opaque group");
  }
  require(false, "a seed takes more rounds than a host allows");
}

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
      lex_sample("fields(a = (1, [2]))", "fn g(x: (u8, [u8; 2])) { let = (1; 2); }"),
      lex_sample("", "async fn h(&self) -> u8 { Box::pin(async move { let x = { 1 }; x }) }"),
      lex_sample("", ""),
      built_sample(),
  };
  for (const Sample& s : requests) {
    add_rounds(s, abi::Walk::Deep, seeds);
    add_rounds(s, abi::Walk::Shallow, seeds);
  }

  // Responses to the reference request: by reference, in full, new groups
  // around input streams, and an error.
  seeds.push_back(abi::encode_response(ref.item, abi::Encoding::ByOrigin));
  seeds.push_back(abi::encode_response(ref.item, abi::Encoding::Full));
  std::vector<TokenTree> renewed;
  for (const TokenTree& t : ref.item) {
    renewed.push_back(
        t.is_group() ? TokenTree::group(t.delimiter(), t.stream(), t.span(), t.span_open(), t.span_close()) : t);
    if (!t.is_group()) renewed.back().set_origin(syntax::kNoOrigin);
  }
  seeds.push_back(abi::encode_response(TokenStream(std::move(renewed))));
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
  std::vector<TokenTree> inputs;
  if (req.ok()) inputs = check_request(bytes, *req);
  const Reference& ref = reference();
  auto resp = tools::decode_response(bytes, ref.span_count, ref.inputs);
  if (resp.ok()) check_response(bytes, *resp);
  drive_roundtrip(bytes, req.ok() ? &*req : nullptr, inputs);
  drive_expand(bytes, req.ok() ? &*req : nullptr, std::move(inputs));
  return 0;
}
