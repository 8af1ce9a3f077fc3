// Parameter fields: which variables of a signature a span records, under
// which names, and whether as plain values or through their `Debug` form.
//
// Every decision is taken from the written pattern and type alone: a type is
// recorded as a value when the last identifier of its path is one of the
// runtime's value types (looking through references); identifiers nested in
// struct, tuple and tuple-struct patterns are recorded through `Debug`.
#pragma once

#include <utility>
#include <vector>

#include "syntax/arena.h"
#include "syntax/tree.h"

namespace wendle::expand {

using syntax::Tok;

enum class RecordType : uint8_t { AsValue, AsDebug };

struct ParamField {
  Tok field_name;  // names the span field
  Tok binding;     // the variable whose value is recorded
  RecordType record_type;
  // The attributes under which the parameter exists (`#[cfg(...)]`, and `#[cfg_attr(...)]`
  // cut down to the `cfg`s it may give); empty for a parameter that always exists.
  syntax::TokenStream cfg;
};

// The identifiers a parameter pattern binds, in written order, each with the
// record type it is recorded with.
std::vector<std::pair<Tok, RecordType>> param_names(const syntax::Pat& pat, RecordType record_type);

RecordType record_type_from_ty(const syntax::Type& ty);

// The attributes of `attrs` that decide whether the item they are on exists: each `cfg` as
// written, each `cfg_attr` cut down to its predicate and the `cfg`s (and nested `cfg_attr`s
// that give one) in its list, dropped when it gives none. Empty when the item always exists.
syntax::TokenStream cfg_condition(const syntax::Attributes& attrs);

// The parameter field list of `inputs`, in declaration order. With a self
// type, a binding named `_self` is recorded under the field name `self`.
// Names that are new tokens (`self`) are kept in `arena`.
std::vector<ParamField> param_fields(syntax::Arena& arena, const syntax::Punctuated<syntax::FnArg>& inputs,
                                     const syntax::TypePath* self_type);

}  // namespace wendle::expand
