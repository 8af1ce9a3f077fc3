#include "expand/param_fields.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

#include "syntax/print.h"

namespace wendle::expand {

using namespace syntax;

namespace {

bool is_value_type_name(std::string_view name) {
  static constexpr std::array<std::string_view, 30> kValueTypes = {
      "bool",       "str",         "u8",          "i8",           "u16",          "i16",
      "u32",        "i32",         "u64",         "i64",          "u128",         "i128",
      "f32",        "f64",         "usize",       "isize",        "String",       "NonZeroU8",
      "NonZeroI8",  "NonZeroU16",  "NonZeroI16",  "NonZeroU32",   "NonZeroI32",   "NonZeroU64",
      "NonZeroI64", "NonZeroU128", "NonZeroI128", "NonZeroUsize", "NonZeroIsize", "Wrapping"};
  return std::find(kValueTypes.begin(), kValueTypes.end(), name) != kValueTypes.end();
}

void collect(const Pat& pat, RecordType rt, std::vector<std::pair<Tok, RecordType>>& out) {
  if (auto* p = as<PatIdent>(pat)) {
    out.emplace_back(p->ident, rt);
  } else if (auto* p = as<PatReference>(pat)) {
    // The record type survives a reference pattern because the type lookup looks through
    // references too: `&x: &u32` records `x` as a value.
    collect(*p->pat, rt, out);
  } else if (auto* p = as<PatStruct>(pat)) {
    // The declared type describes the whole parameter and says nothing of its parts, so the
    // inherited record type is dropped: `(a, b): (u8, u8)` records both through `Debug`.
    for (const FieldPat& f : p->fields.items) collect(*f.pat, RecordType::AsDebug, out);
  } else if (auto* p = as<PatTuple>(pat)) {
    for (const Pat* e : p->elems.items) collect(*e, RecordType::AsDebug, out);
  } else if (auto* p = as<PatTupleStruct>(pat)) {
    for (const Pat* e : p->elems.items) collect(*e, RecordType::AsDebug, out);
  }
  // Every other kind of pattern binds nothing that is recorded.
}

// The trees of an attribute's brackets (`cfg(...)`, `allow(...)`, `path = value`), looking
// through the invisible group a macro's `$m:meta` leaves around them.
const TokenStream& meta_trees(const TokenStream& s) {
  const TokenStream* trees = &s;
  while (trees->size() == 1 && (*trees)[0].is_group(Delimiter::None)) trees = &(*trees)[0].stream();
  return *trees;
}

// `name(...)`: the parenthesised arguments of a meta item named `name`, or null.
const TokenTree* meta_list(const TokenTree* begin, const TokenTree* end, std::string_view name) {
  if (end - begin != 2 || !begin[0].is_ident(name) || !begin[1].is_group(Delimiter::Parenthesis)) return nullptr;
  return &begin[1];
}

// What a `cfg_attr` gives: some `cfg`s, none, or something to keep as written (a list that
// does not read, which rustc reports at the parameter, or nesting too deep to cut down).
enum class CfgAttr : uint8_t { Gives, GivesNone, AsWritten };

// How deep `cfg_attr`s nested in one another are cut down; deeper ones stand as written.
constexpr int kMaxCfgAttrDepth = 32;

// The arguments `pred, attr, ...` of a `cfg_attr` cut down to the predicate and the
// attributes that decide existence, into `out`.
CfgAttr cut_cfg_attr(const TokenStream& args, TokenStreamBuilder& out, int depth = 0) {
  if (depth > kMaxCfgAttrDepth) return CfgAttr::AsWritten;
  // The comma-separated elements; commas inside groups belong to the groups.
  std::vector<std::pair<const TokenTree*, const TokenTree*>> elems;
  const TokenTree* start = args.begin();
  for (const TokenTree* t = args.begin(); t != args.end(); ++t) {
    if (t->is_punct(',')) {
      elems.emplace_back(start, t);
      start = t + 1;
    }
  }
  if (start != args.end()) elems.emplace_back(start, args.end());
  if (elems.empty() || elems[0].first == elems[0].second) return CfgAttr::AsWritten;

  TokenStreamBuilder kept;
  for (size_t i = 1; i < elems.size(); ++i) {
    auto [b, e] = elems[i];
    if (e - b == 1 && b->is_group(Delimiter::None)) {
      const TokenStream& meta = meta_trees(b->stream());
      std::tie(b, e) = std::pair(meta.begin(), meta.end());
    }
    if (meta_list(b, e, "cfg")) {
      kept.punct(',', Spacing::Alone, Span::call_site());
      for (const TokenTree* t = b; t != e; ++t) kept.push(*t);
    } else if (const TokenTree* nested = meta_list(b, e, "cfg_attr")) {
      TokenStreamBuilder inner;
      switch (cut_cfg_attr(nested->stream(), inner, depth + 1)) {
        case CfgAttr::AsWritten:
          return CfgAttr::AsWritten;
        case CfgAttr::GivesNone:
          break;
        case CfgAttr::Gives:
          kept.punct(',', Spacing::Alone, Span::call_site());
          kept.push(*b);
          kept.push(TokenTree::group(Delimiter::Parenthesis, std::move(inner).build(), nested->span(),
                                     nested->span_open(), nested->span_close()));
          break;
      }
    }
  }
  if (kept.empty()) return CfgAttr::GivesNone;
  for (const TokenTree* t = elems[0].first; t != elems[0].second; ++t) out.push(*t);
  out.append(std::move(kept).build());
  return CfgAttr::Gives;
}

}  // namespace

TokenStream cfg_condition(const Attributes& attrs) {
  TokenStreamBuilder out;
  for (const Attribute& attr : attrs) {
    const TokenTree& brackets = *attr.bracket;
    const TokenStream& meta = meta_trees(brackets.stream());
    if (meta_list(meta.begin(), meta.end(), "cfg")) {
      print(attr, out);
    } else if (const TokenTree* args = meta_list(meta.begin(), meta.end(), "cfg_attr")) {
      TokenStreamBuilder cut;
      switch (cut_cfg_attr(args->stream(), cut)) {
        case CfgAttr::GivesNone:
          break;
        case CfgAttr::AsWritten:
          print(attr, out);
          break;
        case CfgAttr::Gives: {
          TokenStreamBuilder inside;
          inside.push(meta[0]);
          inside.push(TokenTree::group(Delimiter::Parenthesis, std::move(cut).build(), args->span(), args->span_open(),
                                       args->span_close()));
          out.push(*attr.pound);
          out.push(TokenTree::group(Delimiter::Bracket, std::move(inside).build(), brackets.span(),
                                    brackets.span_open(), brackets.span_close()));
          break;
        }
      }
    }
  }
  return std::move(out).build();
}

std::vector<std::pair<Tok, RecordType>> param_names(const Pat& pat, RecordType record_type) {
  std::vector<std::pair<Tok, RecordType>> out;
  collect(pat, record_type, out);
  return out;
}

RecordType record_type_from_ty(const Type& ty) {
  if (auto* p = as<TypePath>(ty)) {
    const auto& segs = p->path.segments.items;
    if (segs.empty()) return RecordType::AsDebug;
    // Generic arguments play no part: `std::num::Wrapping<T>` ends in `Wrapping` and is a value,
    // while `Option<u32>` ends in `Option` and goes through `Debug`.
    return is_value_type_name(segs.back().ident->text()) ? RecordType::AsValue : RecordType::AsDebug;
  }
  if (auto* r = as<TypeReference>(ty)) return record_type_from_ty(*r->elem);
  return RecordType::AsDebug;
}

std::vector<ParamField> param_fields(Arena& arena, const Punctuated<FnArg>& inputs, const TypePath* self_type) {
  std::vector<ParamField> fields;
  for (const FnArg& arg : inputs.items) {
    TokenStream cfg = arg.attrs.empty() ? TokenStream() : cfg_condition(arg.attrs);
    if (arg.is_receiver) {
      // One field `self`, spanned over the whole receiver parameter.
      TokenStream printed = to_tokens(arg);
      Tok self = arena.token(TokenTree::ident("self", span_of(printed)));
      fields.push_back({self, self, RecordType::AsDebug, cfg});
      continue;
    }
    for (auto& [ident, rt] : param_names(*arg.pat, record_type_from_ty(*arg.ty))) {
      if (self_type && ident->text() == "_self")
        fields.push_back({arena.token(TokenTree::ident("self", ident->span())), ident, rt, cfg});
      else
        fields.push_back({ident, ident, rt, cfg});
    }
  }
  return fields;
}

}  // namespace wendle::expand
