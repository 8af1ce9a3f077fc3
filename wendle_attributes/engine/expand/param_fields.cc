/*
 * Turns a parameter list into the span fields it yields, working from syntax alone. For a typed
 * parameter, the written type first picks a record type; a recursive walk of the pattern then
 * pairs that with the identifiers it reaches, falling back to `Debug` inside destructuring
 * patterns. A receiver bypasses both steps and gives a single field.
 */
#include "expand/param_fields.h"

#include <algorithm>
#include <array>
#include <string_view>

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

}  // namespace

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
    if (arg.is_receiver) {
      // One field `self`, spanned over the whole receiver parameter.
      TokenStream printed = to_tokens(arg);
      Tok self = arena.token(TokenTree::ident("self", span_of(printed)));
      fields.push_back({self, self, RecordType::AsDebug});
      continue;
    }
    for (auto& [ident, rt] : param_names(*arg.pat, record_type_from_ty(*arg.ty))) {
      // Only the field name changes; the binding stays `_self`, since that is the variable in
      // scope at the point where the span is built.
      if (self_type && ident->text() == "_self")
        fields.push_back({arena.token(TokenTree::ident("self", ident->span())), ident, rt});
      else
        fields.push_back({ident, ident, rt});
    }
  }
  return fields;
}

}  // namespace wendle::expand
