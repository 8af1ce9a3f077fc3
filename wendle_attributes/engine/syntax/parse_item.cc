// Function signatures, function items, and the other items that can stand
// in a block or a module.
//
// Only functions are parsed into nodes. Every other item is kept as its
// tokens; its extent is found from its leading keywords: an item with a body
// ends at the first brace group outside angle brackets (or at a `;` for unit
// and tuple structs), and `use`, `const`, `static`, `type` and `extern crate`
// end at the first `;` of their own token level, since every nested `;` sits
// inside a group.
#include <optional>
#include <string_view>

#include "syntax/parse.h"
#include "syntax/parse_detail.h"
#include "syntax/parse_expr_internal.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

namespace {

enum class ItemStart : uint8_t { None, Fn, Body, Semi, MacroRules, MacroCall };

bool is_one_of(const Cursor& c, size_t n, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (c.is_ident(w, n)) return true;
  return false;
}

// Which kind of item the tokens at `c` start, after attributes and visibility.
ItemStart classify(const Cursor& c) {
  size_t i = 0;
  // FunctionQualifiers, and the qualifiers of extern blocks and statics.
  while (true) {
    if (c.is_ident("const", i) && is_one_of(c, i + 1, {"fn", "async", "unsafe", "safe", "extern"})) {
      ++i;
    } else if (c.is_ident("async", i) && is_one_of(c, i + 1, {"fn", "unsafe", "safe", "extern"})) {
      ++i;
    } else if ((c.is_ident("unsafe", i) || c.is_ident("safe", i)) && is_one_of(c, i + 1, {"fn", "extern", "static"})) {
      ++i;
    } else if (c.is_ident("default", i) && is_one_of(c, i + 1, {"fn", "unsafe", "async", "const", "impl", "type"})) {
      ++i;
    } else if (c.is_ident("extern", i)) {
      if (c.is_ident("crate", i + 1)) return ItemStart::Semi;
      size_t j = at_abi_name(c, i + 1) ? i + 2 : i + 1;
      if (c.is_ident("fn", j)) return ItemStart::Fn;
      if (c.is_group(Delimiter::Brace, j)) return ItemStart::Body;
      return ItemStart::None;
    } else {
      break;
    }
  }
  if (c.is_ident("fn", i)) return ItemStart::Fn;
  if (is_one_of(c, i, {"struct", "enum", "impl", "trait", "mod"})) return ItemStart::Body;
  if (c.is_ident("unsafe", i) && is_one_of(c, i + 1, {"impl", "trait", "auto", "mod"})) return ItemStart::Body;
  if (c.is_ident("auto", i) && c.is_ident("trait", i + 1)) return ItemStart::Body;
  if ((c.is_ident("union", i) || c.is_ident("macro", i)) && c.is_ident(i + 1) &&
      !is_rust_keyword(c.peek(i + 1)->text()))
    return ItemStart::Body;
  if (is_one_of(c, i, {"use", "type"})) return ItemStart::Semi;
  if (c.is_ident("const", i) && c.is_ident(i + 1) && !is_one_of(c, i + 1, {"move", "async", "static"}))
    return ItemStart::Semi;
  if (c.is_ident("static", i) && c.is_ident(i + 1) && !is_one_of(c, i + 1, {"move", "async"})) return ItemStart::Semi;
  if (c.is_ident("macro_rules", i) && c.is_punct('!', i + 1) && c.is_ident(i + 2)) return ItemStart::MacroRules;
  if (i == 0 && peek_path_start(c)) {
    size_t j = 0;
    if (c.is_op("::")) j = 2;
    while (c.is_ident(j) && c.is_op("::", j + 1)) j += 3;
    if (c.is_ident(j) && c.is_punct('!', j + 1) && !c.is_op("!=", j + 1)) return ItemStart::MacroCall;
  }
  return ItemStart::None;
}

// Up to and including the first brace group outside angle brackets, or a
// `;` there. The `>` of `->` closes nothing.
Status skip_to_body(Cursor& c) {
  int angle = 0;
  bool after_joint_minus = false;
  while (!c.eof()) {
    const TokenTree& t = *c.peek();
    if (t.is_punct('<')) {
      ++angle;
    } else if (t.is_punct('>') && !after_joint_minus) {
      if (angle > 0) --angle;
    } else if (angle == 0 && (t.is_punct(';') || t.is_group(Delimiter::Brace))) {
      c.bump();
      return Ok{};
    }
    after_joint_minus = t.is_punct('-') && t.is_joint();
    c.bump();
  }
  return c.error("expected curly braces");
}

Status skip_to_semi(Cursor& c) {
  while (!c.eof()) {
    if (c.bump().is_punct(';')) return Ok{};
  }
  return c.error("expected `;`");
}

bool at_self(const Cursor& c, size_t n) { return c.is_ident("self", n) && !c.is_op("::", n + 1); }

// SelfParam: OuterAttribute* ( ( `&` Lifetime? )? `mut`? `self` | `mut`? `self` `:` Type )
// FunctionParam: OuterAttribute* PatternNoTopAlt `:` Type
Result<FnArg> parse_fn_arg(Cursor& c, Attributes attrs) {
  FnArg a;
  a.attrs = attrs;
  if (c.is_punct('&')) {
    Cursor ahead = c;
    Tok amp = ahead.bump();
    bool has_lifetime = peek_lifetime(ahead);
    Lifetime lifetime;
    if (has_lifetime) {
      WENDLE_TRY(lifetime, parse_lifetime(ahead));
    }
    Tok mut_kw;
    if (ahead.is_ident("mut")) mut_kw = ahead.bump();
    if (at_self(ahead, 0)) {
      a.is_receiver = true;
      a.amp = amp;
      if (has_lifetime) a.lifetime = c.arena().copy(lifetime);
      a.mut_kw = mut_kw;
      a.self_kw = ahead.bump();
      c = ahead;
      return a;
    }
  } else if (at_self(c, 0) || (c.is_ident("mut") && at_self(c, 1))) {
    a.is_receiver = true;
    if (c.is_ident("mut")) a.mut_kw = c.bump();
    a.self_kw = c.bump();
    if (c.is_punct(':') && !c.is_op("::")) {
      a.colon = c.bump();
      WENDLE_TRY(a.ty, parse_type(c));
    }
    return a;
  }
  WENDLE_TRY(a.pat, parse_pat_no_top_alt(c));
  WENDLE_TRY(a.colon, expect_punct(c, ':'));
  WENDLE_TRY(a.ty, parse_type(c));
  return a;
}

// The C-variadic parameter at `c`, if there is one: `...`, or a pattern,
// `:` and `...` (`args: ...`, `mut args: ...`, `(a): ...`). The pattern is
// parsed only when a `...` is still ahead: `last_dots` is the position of the
// parameters' last `...`, found once for the whole list so that a long list
// is not scanned again at every parameter.
Result<Variadic*> parse_variadic(Cursor& c, Attributes attrs, std::optional<size_t> last_dots) {
  if (!last_dots || *last_dots < c.position()) return nullptr;
  Cursor ahead = c;
  Pat* pat = nullptr;
  if (!ahead.is_op("...")) {
    auto p = parse_pat_no_top_alt(ahead);
    if (!p.ok() || !ahead.is_punct(':') || ahead.is_op("::") || !ahead.is_op("...", 1)) return nullptr;
    pat = *p;
  }
  auto* v = c.make<Variadic>();
  v->attrs = attrs;
  v->pat = pat;
  if (pat) v->colon = ahead.bump();
  c = ahead;
  WENDLE_TRY(v->dots, expect_op(c, "..."));
  if (c.is_punct(',')) v->comma = c.bump();
  return v;
}

// FunctionParameters: ( FunctionParam `,` )* ( FunctionParam | Variadic )? `,`?
Status parse_fn_params(Cursor inner, Signature& s) {
  PunctuatedBuilder<FnArg> inputs;
  std::optional<size_t> last_dots;
  for (size_t i = 0; inner.peek(i); ++i) {
    if (inner.is_op("...", i)) last_dots = inner.position() + i;
  }
  WENDLE_RETURN_IF_ERROR(parse_terminated(inner, inputs, [&](Cursor& in) -> Result<std::optional<FnArg>> {
    WENDLE_TRY(Attributes attrs, parse_outer_attrs(in));
    WENDLE_TRY(Variadic * v, parse_variadic(in, attrs, last_dots));
    if (v) {
      if (!in.eof()) return in.error("unexpected token");
      s.variadic = v;
      return std::optional<FnArg>();
    }
    WENDLE_TRY(FnArg a, parse_fn_arg(in, attrs));
    return std::optional<FnArg>(a);
  }));
  s.inputs = inputs.build(inner.arena());
  return Ok{};
}

// The body of a function: a block, or a block in invisible delimiters (a
// macro's `$b:block`); its inner attributes stay in the block.
Status parse_fn_body(Cursor& c, ItemFn& f) {
  if (!expr_detail::at_block_or_group(c)) return c.error("expected curly braces");
  WENDLE_TRY(f.block, expr_detail::parse_block_or_group_p(c));
  return Ok{};
}

}  // namespace

// FunctionQualifiers `fn` IDENTIFIER GenericParams? `(` FunctionParameters? `)`
//   FunctionReturnType? WhereClause?
// FunctionQualifiers: `const`? `async`? ( `unsafe` | `safe` )? ( `extern` Abi? )?
Result<Signature> parse_signature(Cursor& c) {
  WENDLE_NESTING(c);
  Signature s;
  if (c.is_ident("default") && is_one_of(c, 1, {"fn", "const", "async", "unsafe", "safe", "extern"}))
    s.default_kw = c.bump();
  if (c.is_ident("const")) s.const_kw = c.bump();
  if (c.is_ident("async")) s.async_kw = c.bump();
  if (c.is_ident("unsafe"))
    s.unsafe_kw = c.bump();
  else if (c.is_ident("safe"))
    s.safe_kw = c.bump();
  if (c.is_ident("extern")) s.abi = parse_abi(c);
  WENDLE_TRY(s.fn_kw, expect_keyword(c, "fn"));
  WENDLE_TRY(s.ident, expect_ident(c));
  WENDLE_TRY(s.generics, parse_generics(c));
  if (!c.is_group(Delimiter::Parenthesis)) return c.error("expected `(`");
  Cursor inner = c.enter();
  s.paren = c.bump();
  WENDLE_RETURN_IF_ERROR(parse_fn_params(inner, s));
  WENDLE_TRY(s.output, parse_return_type(c, true));
  if (c.is_ident("where")) {
    WENDLE_TRY(s.where_clause, parse_where_clause(c));
  }
  return s;
}

// Function: OuterAttribute* Visibility? Signature BlockExpression
Result<ItemFn*> parse_item_fn(Cursor& c) {
  auto* f = c.make<ItemFn>();
  WENDLE_TRY(f->attrs, parse_outer_attrs(c));
  WENDLE_TRY(f->vis, parse_visibility(c));
  WENDLE_TRY(f->sig, parse_signature(c));
  WENDLE_RETURN_IF_ERROR(parse_fn_body(c, *f));
  return f;
}

bool is_item_start(const Cursor& c) {
  Cursor a = c;
  if (!parse_outer_attrs(a).ok()) return false;
  auto vis = parse_visibility(a);
  if (!vis.ok()) return false;
  if (!vis->empty()) return true;
  ItemStart k = classify(a);
  return k != ItemStart::None && k != ItemStart::MacroCall;
}

// Item: OuterAttribute* Visibility? ( Function | Struct | Enum | Union | Impl
//   | Trait | UseDeclaration | Module | ConstantItem | StaticItem | TypeAlias
//   | ExternCrate | ExternBlock | MacroRulesDefinition | MacroInvocationSemi )
Result<Item*> parse_item(Cursor& c) {
  WENDLE_NESTING(c);
  size_t start = c.position();
  Cursor a = c;
  WENDLE_TRY(Attributes attrs, parse_outer_attrs(a));
  WENDLE_TRY(Visibility vis, parse_visibility(a));
  switch (classify(a)) {
    case ItemStart::Fn: {
      WENDLE_TRY(Signature sig, parse_signature(a));
      if (a.is_punct(';')) {
        a.bump();  // a function without a body, kept as tokens
        break;
      }
      auto* f = a.make<ItemFn>();
      f->attrs = attrs;
      f->vis = vis;
      f->sig = sig;
      WENDLE_RETURN_IF_ERROR(parse_fn_body(a, *f));
      c = a;
      return f;
    }
    case ItemStart::Body:
      WENDLE_RETURN_IF_ERROR(skip_to_body(a));
      break;
    case ItemStart::Semi:
      WENDLE_RETURN_IF_ERROR(skip_to_semi(a));
      break;
    case ItemStart::MacroRules:
      a.advance(3);
      if (!a.is_group(Delimiter::Parenthesis) && !a.is_group(Delimiter::Bracket) && !a.is_group(Delimiter::Brace))
        return a.error("expected one of `(`, `[`, or `{`");
      if (!a.bump().is_group(Delimiter::Brace)) {
        WENDLE_RETURN_IF_ERROR(expect_punct(a, ';'));
      }
      break;
    case ItemStart::MacroCall: {
      WENDLE_TRY(Path path, parse_path(a, PathStyle::Mod));
      WENDLE_TRY(Macro m, parse_macro_rest(a, path));
      if (!m.group->is_group(Delimiter::Brace)) {
        WENDLE_RETURN_IF_ERROR(expect_punct(a, ';'));
      }
      break;
    }
    case ItemStart::None:
      return a.error("expected item");
  }
  auto* item = a.make<ItemVerbatim>();
  item->tokens = a.range_from(start);
  c = a;
  return item;
}

}  // namespace wendle::syntax
