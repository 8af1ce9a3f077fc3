// The boundary buffer: round trips, references, the C entry points, and a
// table of malformed buffers that must each be rejected with an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "abi/buffer.h"
#include "abi/entry.h"

namespace wendle::abi {
namespace {

using syntax::Delimiter;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

// Tests set the encoder and the decoder against each other and against bytes written by hand, so
// an error shared by both still shows. Decoding a request numbers its trees in preorder, and the
// host's table built from the same trees has each tree at its number. Decoding a response takes
// that table and the request's span count, because references index the one and span ids are
// checked against the other. The malformed buffers go through the decoders directly, and those
// that are requests go through the C entry points too, which must report the same faults as error
// responses.
constexpr uint32_t kCS = Span::kCallSiteId;

// Builds buffers byte by byte from the documented layout, independently of
// the encoder. A request's main length covers what is written after it,
// until `section` starts the sections.
struct Bytes {
  std::vector<uint8_t> v;
  size_t main_at = 0;     // where a request's main length is; 0 when none is open
  size_t section_at = 0;  // where the open section's length is
  // Every append ends in patch(), so the open length field is right after each call. The builders
  // return an lvalue reference, so a chain begun on a temporary, as in the malformed table, is
  // copied into the case it initialises.
  Bytes& u8(uint8_t x) {
    v.push_back(x);
    return patch();
  }
  Bytes& u32(uint32_t x) {
    // Writes the least significant byte first whatever the host's own order: 0x01020304 goes out
    // as 04 03 02 01.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return patch();
  }
  Bytes& raw(std::string_view s) {
    v.insert(v.end(), s.begin(), s.end());
    return patch();
  }
  // Eight bytes: four of magic, the version low byte first, the kind, and a zero reserved byte.
  // Kind and version are not checked, so a test can pass ones the decoder must refuse.
  Bytes& header(Kind kind, uint16_t version = kVersion) {
    return raw("WNDL").u8(version & 0xFF).u8(version >> 8).u8(static_cast<uint8_t>(kind)).u8(0);
  }
  Bytes& request(uint32_t span_count) {
    header(Kind::Request).u32(span_count).u32(0);
    // The length field must exist before its offset is recorded, since patch() overwrites the four
    // bytes there. From here on each append grows the length: `request(1).u32(0).u32(1).opaque(0)`
    // ends with 4 + 4 + 26 = 34.
    main_at = v.size() - 4;
    return *this;
  }
  // Ends a request's main part, with nothing written yet after it.
  Bytes& end_main() {
    // Without this, a section header written by hand would be counted into the main part, and the
    // case would fail for another reason than the one it names.
    main_at = 0;
    return *this;
  }
  // Starts a section with the contents of group #group, whose first tree is #first.
  Bytes& section(uint32_t group, uint32_t first) {
    // Both lengths are closed before the twelve header bytes go out; otherwise they would be added
    // to the part before. The new section's length then counts only its contents, so `section(0,
    // 1).u32(0)` has length 4.
    main_at = section_at = 0;
    u32(group).u32(first).u32(0);
    section_at = v.size() - 4;
    return *this;
  }
  // Takes 26 bytes: tag, delimiter and the whole, open and close spans. Unlike a walked group it
  // has no child count, because its contents come in a section of their own.
  Bytes& opaque(uint8_t delim, uint32_t id = 0) {
    return u8(static_cast<uint8_t>(Tag::Opaque)).u8(delim).span(id, id).span(id, id).span(id, id);
  }
  Bytes& span(uint32_t lo, uint32_t hi) { return u32(lo).u32(hi); }
  // The length counts bytes and not characters: `größe` has five letters but length 7. A record
  // takes 13 bytes plus its text.
  Bytes& text(Tag tag, std::string_view s, uint32_t id = 0) {
    return u8(static_cast<uint8_t>(tag)).span(id, id).u32(static_cast<uint32_t>(s.size())).raw(s);
  }
  Bytes& ident(std::string_view s, uint32_t id = 0) { return text(Tag::Ident, s, id); }
  Bytes& literal(std::string_view s, uint32_t id = 0) { return text(Tag::Literal, s, id); }
  // At 11 bytes this is the smallest record a request can hold, which the count cases below depend
  // on.
  Bytes& punct(uint8_t ch, uint8_t spacing = 0, uint32_t id = 0) {
    return u8(static_cast<uint8_t>(Tag::Punct)).u8(ch).u8(spacing).span(id, id);
  }
  // Writes only the record, 30 bytes with its count. The caller appends the children, so the count
  // can be made to disagree with what follows.
  Bytes& group(uint8_t delim, uint32_t count, uint32_t id = 0) {
    return u8(static_cast<uint8_t>(Tag::Group)).u8(delim).span(id, id).span(id, id).span(id, id).u32(count);
  }
  // Five bytes, the smallest record in a response, so the response count cases are worked out with
  // 5 where the request ones use 11.
  Bytes& ref(uint32_t origin) { return u8(static_cast<uint8_t>(Tag::Ref)).u32(origin); }
  // All three spans are id 0, so the buffer must be decoded with a span count of at least 1 for
  // the reference itself to be what is tested.
  Bytes& stream_ref(uint8_t delim, uint32_t origin) {
    return u8(static_cast<uint8_t>(Tag::GroupWithStreamRef)).u8(delim).span(0, 0).span(0, 0).span(0, 0).u32(origin);
  }
  // A view into `v`: a later append may reallocate and leave it dangling, so take it only once the
  // buffer is complete.
  std::span<const uint8_t> bytes() const { return v; }

 private:
  Bytes& patch() {
    for (size_t at : {main_at, section_at}) {
      // Zero can stand for "closed" because a header comes before any length field, so no real
      // field sits at offset 0.
      if (!at) continue;
      // The length leaves out its own four bytes. Right after request() the buffer has 16 bytes
      // and the field is at 12, giving 0; one u32 later it is 20 - 12 - 4 = 4.
      uint32_t n = static_cast<uint32_t>(v.size() - at - 4);
      for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(n >> (8 * i));
    }
    return *this;
  }
};

TokenTree group(Delimiter d, std::vector<TokenTree> trees, Span whole, Span open, Span close) {
  return TokenTree::group(d, TokenStream(std::move(trees)), whole, open, close);
}

// Every kind of tree: raw and non-ASCII identifiers, a lifetime, joint and
// alone punctuation, negative and string literals, all four delimiters, an
// empty group, nesting, joined spans and the call site.
TokenStream sample_item() {
  auto in = [](uint32_t id) { return Span::input(id); };
  // Tests index this list by position: [6] is the parenthesised group, [7] the tree after it and
  // [10] the braces, out of eleven top-level trees. Adding or moving a tree shifts those indexes
  // and the preorder numbers the tests spell out.
  return TokenStream({
      TokenTree::ident("fn", in(0)),
      TokenTree::ident("r#match", in(1)),
      TokenTree::punct('<', Spacing::Alone, in(2)),
      TokenTree::punct('\'', Spacing::Joint, in(3)),
      TokenTree::ident("a", in(4)),
      TokenTree::punct('>', Spacing::Alone, in(5)),
      group(Delimiter::Parenthesis,
            {TokenTree::ident("größe", in(7)), TokenTree::punct(':', Spacing::Alone, in(8)),
             group(Delimiter::None, {TokenTree::ident("u8", in(10))}, in(9), in(9), in(9))},
            Span{6, 11}, in(6), in(11)),
      TokenTree::punct('-', Spacing::Joint, in(12)),
      TokenTree::punct('>', Spacing::Alone, in(13)),
      group(Delimiter::Bracket, {}, in(14), in(14), in(15)),
      group(Delimiter::Brace,
            {TokenTree::literal("-1i32", in(17)), TokenTree::punct('.', Spacing::Joint, in(18)),
             TokenTree::punct('.', Spacing::Joint, in(19)), TokenTree::punct('=', Spacing::Alone, in(20)),
             TokenTree::literal("r#\"x\"#", Span{17, 21}),
             group(Delimiter::Parenthesis, {TokenTree::ident("x", Span::call_site())}, Span::call_site(),
                   Span::call_site(), Span::call_site())},
            in(16), in(16), in(22)),
  });
}
TokenStream sample_args() {
  return TokenStream({TokenTree::ident("level", Span::input(23)),
                      TokenTree::punct('=', Spacing::Alone, Span::input(24)),
                      TokenTree::literal("\"debug\"", Span::input(25))});
}
// The item uses span ids 0 to 22 and the arguments 23 to 25. Ids must be below the count, so a new
// span in either sample needs this raised.
constexpr uint32_t kSampleSpans = 26;

// Built from pointer and length, so the many zero bytes in a buffer take part in the comparison.
std::string str(const Buffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

TEST(Buffer, RequestRoundTripsAndNumbersInputTreesInPreorder) {
  Buffer b = encode_request(kSampleSpans, sample_args(), sample_item());
  auto req = decode_request(b.bytes());
  ASSERT_TRUE(req.ok()) << req.error().message();
  EXPECT_EQ(req->span_count, kSampleSpans);
  EXPECT_TRUE(syntax::same_tokens(req->args, sample_args()));
  EXPECT_TRUE(syntax::same_tokens(req->item, sample_item()));

  // Args come first: `level` `=` `"debug"` are 0..2; then the item.
  EXPECT_EQ(req->args[2].origin(), 2u);
  EXPECT_EQ(req->item[0].origin(), 3u);
  const TokenTree& params = req->item[6];  // 3 + 6
  // A group is numbered before its contents: the parentheses are 9, then `größe` 10, `:` 11, the
  // undelimited group 12 and `u8` 13, which leaves 14 for the next top-level tree.
  EXPECT_EQ(params.origin(), 9u);
  // The stream carries the number of the group it came from. That lets a new group built around it
  // still be sent as a reference to the input group.
  EXPECT_EQ(params.stream().origin(), 9u);
  EXPECT_EQ(params.stream()[0].origin(), 10u);
  const TokenTree& invisible = params.stream()[2];
  EXPECT_EQ(invisible.origin(), 12u);
  EXPECT_EQ(invisible.stream()[0].origin(), 13u);
  EXPECT_EQ(req->item[7].origin(), 14u);  // after the group's whole subtree
  EXPECT_EQ(req->tree_count, static_cast<uint32_t>(input_trees(req->args, req->item).size()));

  // The format is canonical: what decodes encodes back to the same bytes.
  EXPECT_EQ(str(encode_request(req->span_count, req->args, req->item)), str(b));
}

// The host's table of input trees and the decoder's numbers come from two
// readings of the same order: every decoded tree is the table's entry at its
// number, and the table holds nothing else.
TEST(Buffer, TheHostTableAndTheDecoderNumberInputTreesAlike) {
  Buffer b = encode_request(kSampleSpans, sample_args(), sample_item());
  auto req = decode_request(b.bytes());
  ASSERT_TRUE(req.ok()) << req.error().message();
  // Built from fresh sample trees and not from the decoded ones, so its numbers cannot simply be
  // the decoder's carried over.
  std::vector<TokenTree> table = input_trees(sample_args(), sample_item());
  ASSERT_EQ(table.size(), req->tree_count);
  std::vector<bool> seen(table.size());
  // The pointers reach into streams that `req` keeps alive. The order of the walk does not matter,
  // as each tree is looked up by its own number.
  std::vector<const TokenTree*> todo;
  for (const TokenStream* s : {&req->args, &req->item})
    for (const TokenTree& t : *s) todo.push_back(&t);
  while (!todo.empty()) {
    const TokenTree& t = *todo.back();
    todo.pop_back();
    // Must be an ASSERT: the next line indexes the table with this number.
    ASSERT_LT(t.origin(), table.size());
    const TokenTree& entry = table[t.origin()];
    EXPECT_EQ(entry.origin(), t.origin());
    EXPECT_TRUE(syntax::same_tokens(TokenStream({entry}), TokenStream({t}))) << "tree #" << t.origin();
    seen[t.origin()] = true;
    for (const TokenTree& inner : t.stream()) todo.push_back(&inner);
  }
  // Together with the equal sizes checked above, a table entry that no decoded tree points to
  // would show here as an unvisited slot.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

TEST(Buffer, EncoderWritesTheDocumentedLayout) {
  TokenStream item({TokenTree::ident("r#x", Span::input(1)), TokenTree::punct(':', Spacing::Joint, Span::call_site()),
                    group(Delimiter::Bracket, {TokenTree::literal("1", Span{0, 2})}, Span::input(0), Span::input(1),
                          Span::input(2))});
  Bytes want;
  // Zero arguments, then three item trees. The raw marker is part of the identifier's text, so
  // `r#x` has length 3, and joint spacing is 1. Tags are written as plain numbers here, so a
  // renumbered enum fails the test.
  want.request(3).u32(0).u32(3).ident("r#x", 1).u8(2).u8(':').u8(1).span(kCS, kCS);
  // The bracket group gives its whole, open and close spans in that order, then its count of 1.
  // The literal inside keeps a joined span as its two ends, 0 and 2.
  want.u8(4).u8(2).span(0, 0).span(1, 1).span(2, 2).u32(1).u8(3).span(0, 2).u32(1).raw("1");
  EXPECT_EQ(str(encode_request(3, TokenStream(), item)), std::string(want.v.begin(), want.v.end()));
}

TEST(Buffer, ResponsesRoundTripInFullAndByReference) {
  Buffer req_buf = encode_request(kSampleSpans, sample_args(), sample_item());
  auto req = decode_request(req_buf.bytes());
  ASSERT_TRUE(req.ok());
  std::vector<TokenTree> inputs = input_trees(req->args, req->item);

  // Full encoding writes out even trees that have an input number, so this path works without any
  // reference being resolved.
  Buffer full = encode_response(req->item, Encoding::Full);
  auto a = decode_response(full.bytes(), kSampleSpans, inputs);
  ASSERT_TRUE(a.ok()) << a.error().message();
  EXPECT_FALSE(a->error);
  EXPECT_TRUE(syntax::same_tokens(a->tokens, sample_item()));
  EXPECT_EQ(str(encode_response(a->tokens, Encoding::Full)), str(full));

  // Unchanged input trees travel as one reference each, however deep.
  Buffer refs = encode_response(req->item);
  // Header, a four-byte count, then a five-byte reference for each of the eleven top-level trees.
  // Nested trees add nothing, since a reference stands for the whole subtree.
  EXPECT_EQ(refs.size(), kHeaderSize + 4 + 5 * req->item.size());
  auto b = decode_response(refs.bytes(), kSampleSpans, inputs);
  ASSERT_TRUE(b.ok()) << b.error().message();
  EXPECT_TRUE(syntax::same_tokens(b->tokens, sample_item()));
  // A referenced group is the input group itself: its stream is shared.
  EXPECT_EQ(b->tokens[6].stream().begin(), inputs[9].stream().begin());
}

TEST(Buffer, NewGroupAroundAnInputStreamTravelsAsAStreamReference) {
  Buffer req_buf = encode_request(kSampleSpans, sample_args(), sample_item());
  auto req = decode_request(req_buf.bytes());
  ASSERT_TRUE(req.ok());
  const TokenTree& body = req->item[10];
  ASSERT_TRUE(body.is_group(Delimiter::Brace));
  // Only the contents come from the input; delimiter and span are new. The tree as a whole
  // therefore has no input number, but its stream still has one.
  TokenStream out({TokenTree::group(Delimiter::Parenthesis, body.stream(), Span::input(3)),
                   TokenTree::ident("new", Span::call_site())});
  Buffer resp = encode_response(out);
  Bytes want;
  want.header(Kind::Tokens).u32(2);
  // The single span given to the new group is written three times, as whole, open and close. The
  // last field is the number of the input group whose stream is reused, here 17.
  want.u8(6).u8(0).span(3, 3).span(3, 3).span(3, 3).u32(body.origin());
  want.u8(1).span(kCS, kCS).u32(3).raw("new");
  EXPECT_EQ(str(resp), std::string(want.v.begin(), want.v.end()));

  std::vector<TokenTree> inputs = input_trees(req->args, req->item);
  auto r = decode_response(resp.bytes(), kSampleSpans, inputs);
  ASSERT_TRUE(r.ok()) << r.error().message();
  const TokenTree& g = r->tokens[0];
  EXPECT_TRUE(g.is_group(Delimiter::Parenthesis));
  EXPECT_EQ(g.span(), Span::input(3));
  // The decoded group must not claim to be input tree 17, or sending it on would give back the
  // braces instead of the new parentheses.
  EXPECT_EQ(g.origin(), syntax::kNoOrigin);
  EXPECT_EQ(g.stream().begin(), body.stream().begin());
}

TEST(Buffer, ErrorResponsesCarryTheirMessage) {
  Buffer e = encode_error("expected `,`, found `ü`");
  // An error carries neither spans nor references, so a span count of 0 and an empty table are
  // enough to decode it.
  auto r = decode_response(e.bytes(), 0, {});
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_TRUE(r->error);
  EXPECT_EQ(*r->error, "expected `,`, found `ü`");
}

// ---------------------------------------------------------------------------
// Malformed buffers

struct MalformedCase {
  const char* name;
  Bytes bytes;
  const char* message;  // a part of the error message
  // False sends the bytes to decode_request, and in a later test through the C entry points. True
  // sends them to decode_response with one span and the three trees of response_inputs().
  bool response = false;
};

// Each case should be valid up to its one fault, so that the expected message and not an earlier
// check rejects it. The counts show this: `group(1, 2).ident("abcdefghij")` leaves 23 bytes for
// two trees of at least 11, so the count passes and the missing second record is the fault. With
// `group(0, 2).group(0, 2)` and two puncts, 22 bytes are left for three owed trees that need 33,
// so the inner count is refused.
std::vector<MalformedCase> malformed_cases() {
  // The largest 32-bit value: added to an offset in 32 bits it would wrap to one less than that
  // offset, so these cases also catch a length check done in too narrow a type.
  const uint32_t kHuge = 0xFFFFFFFFu;
  std::vector<MalformedCase> cases = {
      {"empty", Bytes(), "truncated header"},
      {"bad magic", Bytes().raw("WNDX").u8(1).u8(0).u8(1).u8(0).u32(0).u32(0).u32(0), "bad magic"},
      {"other version", Bytes().header(Kind::Request, 1).u32(0).u32(0).u32(0), "unsupported buffer version 1"},
      {"bad kind", Bytes().header(static_cast<Kind>(9)).u32(0).u32(0).u32(0), "bad buffer kind"},
      {"response as request", Bytes().header(Kind::Tokens).u32(0), "not a request"},
      {"request as response", Bytes().request(0).u32(0).u32(0), "not a response", true},
      {"reserved header byte", Bytes().raw("WNDL").u8(2).u8(0).u8(1).u8(7).u32(0).u32(0).u32(0), "bad header"},
      {"no span count", Bytes().header(Kind::Request), "truncated request"},
      {"main length past the end", Bytes().header(Kind::Request).u32(0).u32(9).u32(0).u32(0), "truncated request"},
      // Opaque groups and the sections that open them.
      {"opaque group in a response", Bytes().header(Kind::Tokens).u32(1).opaque(0), "opaque group in a response", true},
      {"truncated opaque group", Bytes().request(1).u32(0).u32(1).u8(7).u8(0).span(0, 0).span(0, 0),
       "truncated record"},
      {"truncated section", Bytes().request(1).u32(0).u32(1).opaque(0).end_main().u32(0), "truncated section"},
      {"section length past the end", Bytes().request(1).u32(0).u32(1).opaque(0).end_main().u32(0).u32(1).u32(9),
       "truncated section"},
      {"section before its group", Bytes().request(1).u32(0).u32(1).opaque(0).section(0, 0).u32(0),
       "section before its group"},
      {"section for a leaf", Bytes().request(1).u32(0).u32(1).ident("x").section(0, 1).u32(0), "not an opaque group"},
      {"section for a walked group", Bytes().request(1).u32(0).u32(1).group(0, 0).section(0, 1).u32(0),
       "not an opaque group"},
      {"two sections for one group",
       Bytes().request(1).u32(0).u32(1).opaque(0).section(0, 1).u32(0).section(0, 1).u32(0),
       "two sections for one group"},
      {"section numbered out of order", Bytes().request(1).u32(0).u32(1).opaque(0).section(0, 5).u32(0),
       "numbered out of order"},
      {"section with trailing bytes", Bytes().request(1).u32(0).u32(1).opaque(0).section(0, 1).u32(0).u8(0),
       "trailing bytes in a section"},
      // Group #1 is in the second section, which comes after the one for it.
      {"section before the section of its group",
       Bytes().request(1).u32(0).u32(1).opaque(0).section(1, 1).u32(0).section(0, 1).u32(1).opaque(0),
       "section before its group"},
      {"empty need", Bytes().header(Kind::Need).u32(0), "empty need", true},
      {"truncated need", Bytes().header(Kind::Need).u32(2).u32(0).u8(0), "truncated need", true},
      {"bad walk", Bytes().header(Kind::Need).u32(1).u32(0).u8(2), "bad walk", true},
      {"missing item stream", Bytes().request(1).u32(0), "truncated count"},
      {"trailing bytes", Bytes().request(1).u32(0).u32(0).u8(0), "trailing bytes"},
      {"bad tag", Bytes().request(1).u32(0).u32(1).u8(9).span(0, 0).u32(1).raw("x"), "bad tag 9"},
      {"zero tag", Bytes().request(1).u32(0).u32(1).u8(0).span(0, 0).u32(1).raw("x"), "bad tag 0"},
      {"bad delimiter", Bytes().request(1).u32(0).u32(1).group(4, 0), "bad delimiter"},
      {"bad punct char", Bytes().request(1).u32(0).u32(1).punct('a'), "bad punctuation character"},
      {"paren as punct", Bytes().request(1).u32(0).u32(1).punct('('), "bad punctuation character"},
      {"nul as punct", Bytes().request(1).u32(0).u32(1).punct(0), "bad punctuation character"},
      {"bad spacing", Bytes().request(1).u32(0).u32(1).punct('+', 2), "bad spacing"},
      {"span id out of range", Bytes().request(2).u32(0).u32(1).ident("x", 2), "span id out of range"},
      {"half call-site span", Bytes().request(2).u32(0).u32(1).u8(1).span(kCS, 0).u32(1).raw("x"),
       "span id out of range"},
      {"joined span out of range", Bytes().request(2).u32(0).u32(1).u8(1).span(0, 2).u32(1).raw("x"),
       "span id out of range"},
      {"group close span out of range",
       Bytes().request(1).u32(0).u32(1).u8(4).u8(0).span(0, 0).span(0, 0).span(1, 1).u32(0), "span id out of range"},
      {"empty ident", Bytes().request(1).u32(0).u32(1).ident(""), "empty text"},
      {"empty literal", Bytes().request(1).u32(0).u32(1).literal(""), "empty text"},
      {"ident with a digit first", Bytes().request(1).u32(0).u32(1).ident("1x"), "bad identifier"},
      {"ident with a dash", Bytes().request(1).u32(0).u32(1).ident("a-b"), "bad identifier"},
      {"bare raw marker", Bytes().request(1).u32(0).u32(1).ident("r#"), "bad identifier"},
      {"lone continuation byte", Bytes().request(1).u32(0).u32(1).literal("\"\x80\""), "not utf-8"},
      {"overlong encoding", Bytes().request(1).u32(0).u32(1).literal("\xC0\xAF"), "not utf-8"},
      {"surrogate", Bytes().request(1).u32(0).u32(1).ident("\xED\xA0\x80"), "not utf-8"},
      {"beyond U+10FFFF", Bytes().request(1).u32(0).u32(1).literal("\xF4\x90\x80\x80"), "not utf-8"},
      {"cut multibyte character", Bytes().request(1).u32(0).u32(1).literal("\"\xC3"), "not utf-8"},
      {"invalid byte after ascii run", Bytes().request(1).u32(0).u32(1).literal("\"abcdefghij\xFF\""), "not utf-8"},
      {"text longer than the buffer", Bytes().request(1).u32(0).u32(1).u8(1).span(0, 0).u32(kHuge).raw("x"),
       "truncated text"},
      {"stream count overflows", Bytes().request(1).u32(kHuge).u32(0), "count exceeds the buffer"},
      {"group count overflows", Bytes().request(1).u32(0).u32(1).group(0, kHuge).ident("x"),
       "count exceeds the buffer"},
      {"group count too large by one", Bytes().request(1).u32(0).u32(1).group(1, 2).ident("abcdefghij"),
       "truncated record"},
      {"count too large by one", Bytes().request(1).u32(0).u32(2).ident("abcdefghij"), "truncated record"},
      // Each count fits the bytes left, but not with the second child the
      // outer group still owes: rejected at the inner count.
      {"nested counts exceed the buffer together",
       Bytes().request(1).u32(0).u32(1).group(0, 2).group(0, 2).punct('+').punct('+'), "count exceeds the buffer"},
      // After the inner group's record, the three trees the outer group still
      // owes need more than the bytes left, even before the inner count.
      {"outer group owes more than the bytes left",
       Bytes().request(1).u32(0).u32(1).group(0, 4).group(0, 1).punct('+').ident("ab"), "count exceeds the buffer"},
      {"nested response counts exceed the buffer together",
       Bytes().header(Kind::Tokens).u32(1).group(0, 2).group(0, 1).ref(0), "count exceeds the buffer", true},
      {"ref in a request", Bytes().request(1).u32(0).u32(1).ref(0).u32(0).u32(0), "reference in a request"},
      {"stream ref in a request", Bytes().request(1).u32(0).u32(1).stream_ref(0, 0), "reference in a request"},
      // Responses to a request with one span and the inputs `x` (0), `(...)` (1), `y` (2).
      {"ref out of range", Bytes().header(Kind::Tokens).u32(1).ref(3), "reference out of range", true},
      {"huge ref", Bytes().header(Kind::Tokens).u32(1).ref(kHuge), "reference out of range", true},
      {"stream ref out of range", Bytes().header(Kind::Tokens).u32(1).stream_ref(0, 3), "reference out of range", true},
      {"stream ref to a leaf", Bytes().header(Kind::Tokens).u32(1).stream_ref(1, 0),
       "stream reference to a tree that is not a group", true},
      {"response span out of range", Bytes().header(Kind::Tokens).u32(1).ident("z", 1), "span id out of range", true},
      {"empty error message", Bytes().header(Kind::Error).u32(0), "empty message", true},
      {"error message not utf-8", Bytes().header(Kind::Error).u32(1).raw("\xFF"), "not utf-8", true},
      {"response trailing bytes", Bytes().header(Kind::Tokens).u32(0).u8(5), "trailing bytes", true},
  };
  return cases;
}

// The inputs that the malformed responses above refer to.
std::vector<TokenTree> response_inputs() {
  TokenStream item(
      {TokenTree::ident("x", Span::input(0)), group(Delimiter::Parenthesis, {TokenTree::ident("y", Span::input(0))},
                                                    Span::input(0), Span::input(0), Span::input(0))});
  // Preorder gives `x` 0, the group 1 and `y` 2, so 3 is the first number out of range. All spans
  // use id 0, which matches the span count of 1 given to the decoder.
  return input_trees(TokenStream(), item);
}

TEST(Buffer, RejectsEveryKindOfMalformedBuffer) {
  std::vector<TokenTree> inputs = response_inputs();
  // The cases written with reference 3 are out of range only while the table has exactly three
  // entries.
  ASSERT_EQ(inputs.size(), 3u);
  for (const MalformedCase& c : malformed_cases()) {
    std::string message;
    if (c.response) {
      auto r = decode_response(c.bytes.bytes(), 1, inputs);
      ASSERT_FALSE(r.ok()) << c.name;
      message = r.error().message();
    } else {
      auto r = decode_request(c.bytes.bytes());
      ASSERT_FALSE(r.ok()) << c.name;
      message = r.error().message();
    }
    // The table holds only a part of each message, so wording around it may change without
    // touching the cases.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
  }
}

TEST(Buffer, TheCasesOfTheMalformedTableDifferFromValidOnesByTheirFault) {
  // Each fault fixed, the neighbouring valid buffer decodes: the table tests
  // what it says and not an accidental truncation.
  Bytes ok;
  // Covers what several cases break: a raw identifier, `'` as punctuation, multibyte text, the
  // highest delimiter code, 3, and span id 1 under a count of 2.
  ok.request(2).u32(0).u32(4).ident("r#x", 1).punct('\'', 1).literal("\"é\"").group(3, 1).ident("y");
  EXPECT_TRUE(decode_request(ok.bytes()).ok());
  // Nested counts that exactly fill the buffer together.
  Bytes nested;
  // At the inner count three trees are owed, two inner and one outer, and exactly 33 bytes are
  // left for them. One punct fewer gives the rejected case of the table, so the two pin the limit
  // from both sides.
  nested.request(1).u32(0).u32(1).group(0, 2).group(0, 2).punct('+').punct('+').punct('+');
  EXPECT_TRUE(decode_request(nested.bytes()).ok());
  std::vector<TokenTree> inputs = response_inputs();
  Bytes resp;
  // Uses the highest valid reference, 2, which is `y`, a stream reference to the group 1, and a
  // new identifier with the only valid span id, 0.
  resp.header(Kind::Tokens).u32(3).ref(2).stream_ref(1, 1).ident("z", 0);
  auto r = decode_response(resp.bytes(), 1, inputs);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_TRUE(r->tokens[0].is_ident("y"));
  Bytes nested_resp;
  // The response form of the exact fit: two references of five bytes fill the ten bytes that the
  // two owed trees need.
  nested_resp.header(Kind::Tokens).u32(1).group(0, 2).group(0, 1).ref(0).ref(2);
  EXPECT_TRUE(decode_response(nested_resp.bytes(), 1, inputs).ok());
}

TEST(Buffer, RejectsEveryTruncation) {
  Buffer req = encode_request(kSampleSpans, sample_args(), sample_item());
  // Stops one short of the full size, so each proper prefix is tried, the empty one included.
  for (size_t n = 0; n < req.size(); ++n)
    EXPECT_FALSE(decode_request(req.bytes().first(n)).ok()) << "request cut at byte " << n;

  auto decoded = decode_request(req.bytes());
  ASSERT_TRUE(decoded.ok());
  std::vector<TokenTree> inputs = input_trees(decoded->args, decoded->item);
  // Gives a plain reference, a stream reference and a record written in full in one response, so
  // cuts fall inside each of these forms.
  TokenStream mixed({decoded->item[0], TokenTree::group(Delimiter::Brace, decoded->item[10].stream(), Span::input(1)),
                     TokenTree::ident("new", Span::call_site())});
  std::vector<Buffer> responses;
  responses.push_back(encode_response(mixed));
  responses.push_back(encode_response(decoded->item, Encoding::Full));
  responses.push_back(encode_error("some message"));
  for (const Buffer& resp : responses) {
    // The uncut buffer must decode first; otherwise the loop below would pass on a response that
    // was bad from the start.
    ASSERT_TRUE(decode_response(resp.bytes(), kSampleSpans, inputs).ok());
    for (size_t n = 0; n < resp.size(); ++n)
      EXPECT_FALSE(decode_response(resp.bytes().first(n), kSampleSpans, inputs).ok()) << "response cut at " << n;
  }
}

TEST(Buffer, AcceptedMutationsReencodeToTheSameBytes) {
  // Change every byte of a valid request in a few ways. Whatever still
  // decodes must be read exactly: it encodes back to the mutated bytes.
  Buffer req = encode_request(kSampleSpans, sample_args(), sample_item());
  std::vector<uint8_t> bytes(req.data(), req.data() + req.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (uint8_t x : {0x01, 0x02, 0x10, 0x80, 0xFF}) {
      // Starts from the valid bytes each time, so mutations do not pile up and a failure names the
      // single byte and mask that caused it.
      std::vector<uint8_t> m = bytes;
      m[i] ^= x;
      auto r = decode_request(m);
      // Rejection is a fine outcome and is not counted. What must not happen is a change that is
      // accepted and then lost: the span count 26 ^ 0x01 gives 27, which still covers all ids, so
      // it must come back as 27.
      if (!r.ok()) continue;
      Buffer again = encode_request(r->span_count, r->args, r->item);
      EXPECT_EQ(str(again), std::string(m.begin(), m.end())) << "byte " << i << " ^ " << int(x);
    }
  }
}

TEST(Buffer, DeepNestingIsBoundedWithoutRecursion) {
  auto nested = [](size_t depth) {
    Bytes b;
    b.request(1).u32(0).u32(1);
    b.v.reserve(b.v.size() + depth * 30 + 20);
    // Each group holds just the next one and the last is empty, so there is one tree per level.
    // The delimiter cycles through all four codes.
    for (size_t i = 0; i < depth; ++i) b.group(i % 4, i + 1 < depth ? 1 : 0);
    return b;
  };
  // Deeper than the bound, up to a million nested groups: a request that
  // holds only the span of a group too deep, decoded without overflowing the
  // stack.
  for (size_t depth : {kMaxDepth + 1, size_t{1000000}}) {
    auto deep = decode_request(nested(depth).bytes());
    // Too much nesting is not a malformed buffer: decoding succeeds and reports the span, so the
    // caller can point at the group in the source.
    ASSERT_TRUE(deep.ok()) << deep.error().message();
    ASSERT_TRUE(deep->too_deep);
    EXPECT_EQ(*deep->too_deep, Span::input(0));
    EXPECT_TRUE(deep->args.empty() && deep->item.empty());
  }

  // At the bound, the trees decode, encode back and are released.
  Bytes at = nested(kMaxDepth);
  // `at` is a named buffer, unlike the temporaries above, because the re-encoded bytes are
  // compared with it afterwards.
  auto r = decode_request(at.bytes());
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_FALSE(r->too_deep);
  EXPECT_EQ(r->tree_count, kMaxDepth);
  EXPECT_EQ(str(encode_request(1, r->args, r->item)), std::string(at.v.begin(), at.v.end()));
  std::vector<TokenTree> inputs = input_trees(r->args, r->item);
  Buffer full = encode_response(r->item, Encoding::Full);
  // A tree the request decoder accepts at the bound must also pass the response decoder, or an
  // item could be read but not sent back.
  EXPECT_TRUE(decode_response(full.bytes(), 1, inputs).ok());
}

// Sections that open groups inside sections nest as deep as groups in one
// stream, and the bound counts across them.
TEST(Buffer, NestingThroughSectionsIsBoundedToo) {
  auto chained = [](size_t depth) {
    Bytes b;
    b.request(1).u32(0).u32(1).opaque(0);
    for (uint32_t i = 0; i < depth; ++i) {
      // Section i opens group #i, whose first tree is #i+1. For depth 2: the main part holds #0,
      // section (0, 1) holds #1, and section (1, 2) is empty. That makes `depth` groups from
      // `depth` sections, each nested in the one before.
      b.section(i, i + 1);
      if (i + 1 < depth)
        b.u32(1).opaque(0);
      else
        b.u32(0);
    }
    return b;
  };
  auto at = decode_request(chained(kMaxDepth).bytes());
  ASSERT_TRUE(at.ok()) << at.error().message();
  EXPECT_EQ(at->tree_count, kMaxDepth);
  EXPECT_FALSE(at->too_deep);
  auto over = decode_request(chained(kMaxDepth + 1).bytes());
  // As with nesting in one stream, one level past the bound still decodes and only sets
  // `too_deep`.
  ASSERT_TRUE(over.ok()) << over.error().message();
  EXPECT_TRUE(over->too_deep);
}

// ---------------------------------------------------------------------------
// The C entry points

struct Out {
  uint8_t* data = nullptr;
  size_t size = 0;
  // The entry point allocates the answer, so it must be released by wendle_free with the size it
  // gave. Each call gets its own Out: a second answer stored over the first would leave the first
  // unfreed, and a copy would free it twice.
  ~Out() { wendle_free(data, size); }
  std::span<const uint8_t> bytes() const { return {data, size}; }
};

TEST(Entry, RoundTripGivesTheItemBackInEveryMode) {
  Buffer req = encode_request(kSampleSpans, sample_args(), sample_item());
  auto decoded = decode_request(req.bytes());
  ASSERT_TRUE(decoded.ok());
  std::vector<TokenTree> inputs = input_trees(decoded->args, decoded->item);
  struct ModeCase {
    uint32_t mode;
    Tag first_tag;  // how the first top-level tree travels
    Tag group_tag;  // how the top-level paren group travels
  } modes[] = {{WENDLE_ROUNDTRIP_FULL, Tag::Ident, Tag::Group},
               {WENDLE_ROUNDTRIP_REFS, Tag::Ref, Tag::Ref},
               {WENDLE_ROUNDTRIP_STREAMS, Tag::Ident, Tag::GroupWithStreamRef}};
  for (const ModeCase& m : modes) {
    Out out;
    // The status only says that an answer was written. Whether the request was good is read from
    // the answer, so the checks below must decode it.
    ASSERT_EQ(wendle_roundtrip(req.data(), req.size(), m.mode, &out.data, &out.size), 0);
    auto r = decode_response(out.bytes(), kSampleSpans, inputs);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_FALSE(r->error) << *r->error;
    EXPECT_TRUE(syntax::same_tokens(r->tokens, sample_item())) << "mode " << m.mode;
    // The first record begins after the header and the four-byte tree count, and its first byte is
    // the tag.
    EXPECT_EQ(out.data[kHeaderSize + 4], static_cast<uint8_t>(m.first_tag)) << "mode " << m.mode;
    // Trees decoded from a full answer have no input number, so they are written in full again. In
    // the other modes the decoded trees or their streams keep the number, and encoding by origin
    // gives the same references.
    Buffer again = encode_response(r->tokens, m.mode == WENDLE_ROUNDTRIP_FULL ? Encoding::Full : Encoding::ByOrigin);
    EXPECT_EQ(str(again), std::string(out.data, out.data + out.size)) << "mode " << m.mode;
    // The parenthesised parameters are the seventh tree.
    EXPECT_EQ(r->tokens[6].origin() == syntax::kNoOrigin, m.group_tag != Tag::Ref) << "mode " << m.mode;
  }
}

TEST(Entry, MalformedRequestsGiveErrorResponses) {
  EXPECT_EQ(wendle_abi_version(), kVersion);
  for (const MalformedCase& c : malformed_cases()) {
    if (c.response) continue;
    // The fault is in the request, so it must be reported alike whichever way the answer would
    // have been encoded.
    for (uint32_t mode : {0u, 1u, 2u}) {
      Out out;
      ASSERT_EQ(wendle_roundtrip(c.bytes.v.data(), c.bytes.v.size(), mode, &out.data, &out.size), 0);
      auto r = decode_response(out.bytes(), 0, {});
      ASSERT_TRUE(r.ok()) << c.name;
      ASSERT_TRUE(r->error) << c.name;
      EXPECT_NE(r->error->find(c.message), std::string::npos) << c.name;
    }
    Out out;
    ASSERT_EQ(wendle_expand(c.bytes.v.data(), c.bytes.v.size(), &out.data, &out.size), 0);
    auto r = decode_response(out.bytes(), 0, {});
    // Only the presence of an error is checked here; its text is compared in the round-trip calls
    // above.
    ASSERT_TRUE(r.ok() && r->error) << c.name;
  }
  Out out;
  Buffer req = encode_request(0, TokenStream(), TokenStream());
  // The request itself is valid and empty, so the unknown mode is the only thing left to complain
  // about.
  ASSERT_EQ(wendle_roundtrip(req.data(), req.size(), 7, &out.data, &out.size), 0);
  auto r = decode_response(out.bytes(), 0, {});
  ASSERT_TRUE(r.ok() && r->error);
  EXPECT_EQ(*r->error, "unknown round-trip mode 7");
  // Without output pointers there is nowhere to put an error response, so this fault alone shows
  // in the return status.
  EXPECT_NE(wendle_expand(req.data(), req.size(), nullptr, nullptr), 0);
  Out null_in;
  // A null input with a nonzero size must not be read. The output pointers are good, so the fault
  // comes back as an error response with status 0.
  ASSERT_EQ(wendle_expand(nullptr, 5, &null_in.data, &null_in.size), 0);
  auto n = decode_response(null_in.bytes(), 0, {});
  ASSERT_TRUE(n.ok() && n->error);
}

TEST(Entry, ExpandAnswersAValidRequestWithTokens) {
  Buffer req = encode_request(kSampleSpans, sample_args(), sample_item());
  auto decoded = decode_request(req.bytes());
  ASSERT_TRUE(decoded.ok());
  Out out;
  ASSERT_EQ(wendle_expand(req.data(), req.size(), &out.data, &out.size), 0);
  // Decoding needs the span count and input table of this same request, since the answer may refer
  // to input trees by number.
  auto r = decode_response(out.bytes(), kSampleSpans, input_trees(decoded->args, decoded->item));
  ASSERT_TRUE(r.ok()) << r.error().message();
}

}  // namespace
}  // namespace wendle::abi
