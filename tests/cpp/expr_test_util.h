// Helpers shared by the expression and statement parser tests: lex a text,
// parse it whole, check that printing gives back exactly the input tokens,
// and describe the tree as an S-expression that shows its shape.
//
// The description names an operator node by its operator and its children
// in order, e.g. `a + b * c` is `(+ a (* b c))`; leaves (paths, literals,
// patterns, types) are their tokens written without spaces. A missing part
// is `_`. A statement, block or label lifetime that came in invisible
// delimiters is marked with a leading `$`.
//
// In the texts given to `parse_and_describe_grouped`, `$[...]` stands for an
// invisible group holding `...`, as a macro's fragments arrive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace wendle::syntax::testing {

// Any range of trees: a stream, or a node's verbatim tokens.
template <class Trees>
std::string compact(const Trees& s) {
  // Each nested group starts with an empty string of its own, so no space is ever written right
  // after an opening delimiter.
  std::string out;
  for (const TokenTree& t : s) {
    if (t.is_group()) {
      // Indexed by the delimiter's numeric value, so the order must match the enum. The last entry
      // is the invisible group, which leaves only its contents in the text.
      static constexpr const char* kOpen[] = {"(", "{", "[", ""};
      static constexpr const char* kClose[] = {")", "}", "]", ""};
      int d = static_cast<int>(t.delimiter());
      out += kOpen[d] + compact(t.stream()) + kClose[d];
    } else if (t.is_punct()) {
      out += t.punct_char();
    } else {
      // A space is written only where two words would run together: `mut x` keeps its space, while
      // `a :: b` becomes `a::b`. The cast is needed because `isalnum` is undefined for negative
      // `char` values.
      if (!out.empty() && (std::isalnum(static_cast<unsigned char>(out.back())) || out.back() == '_')) out += ' ';
      out += t.text();
    }
  }
  return out;
}

template <class T>
std::string leaf(const T& node) {
  return compact(to_tokens(node));
}

// Declared ahead because the descriptions call each other: an expression may hold a block, a block
// holds statements, and a statement holds expressions again.
std::string describe(const Expr& e);
inline std::string describe(const Lifetime& l) { return (l.group ? "$'" : "'") + std::string(l.ident->text()); }
std::string describe(const Block& b);
std::string describe(const Stmt& s);

// A null pointer means the part is absent. The `_` keeps its place, so the parts after it are not
// mistaken for it.
inline std::string describe_opt(const Expr* e) { return e ? describe(*e) : "_"; }

// Each item brings its own leading space, so an empty list adds nothing: `f()` is `(call f)` and
// `f(a, b)` is `(call f a b)`.
inline std::string describe_list(const Punctuated<Expr*>& list) {
  std::string out;
  for (const Expr* e : list.items) out += " " + describe(*e);
  return out;
}

// A parser's node: the pointed-to node for the parsers that return pointers.
template <class T>
const T& deref(const T& node) {
  return node;
}
// Both overloads accept a pointer, but this one is more specialised and wins, so callers can treat
// either kind of result alike. The pointer must not be null.
template <class T>
const T& deref(T* const& node) {
  return *node;
}

// Visitor with one overload per kind of expression node. Children go back through `describe`, so
// their attribute marks are kept at every depth.
struct Describer {
  std::string operator()(const ExprLit& n) { return std::string(n.lit->text()); }
  std::string operator()(const ExprPath& n) {
    if (!n.qself) return leaf(n.path);
    const QSelf& q = *n.qself;
    return "<" + leaf(*q.ty) + (q.trait_path ? " as " + leaf(*q.trait_path) : "") + ">" + leaf(n.path);
  }
  std::string operator()(const ExprCall& n) { return "(call " + describe(*n.func) + describe_list(n.args) + ")"; }
  // The name is attached to the dot, which tells a call from a field access: `x.f(a)` is `(.f x
  // a)` but `x.f` is `(. x f)`.
  std::string operator()(const ExprMethodCall& n) {
    std::string t = n.turbofish ? leaf(*n.turbofish) : "";
    return "(." + std::string(n.method->text()) + t + " " + describe(*n.receiver) + describe_list(n.args) + ")";
  }
  std::string operator()(const ExprField& n) {
    return "(. " + describe(*n.base) + " " + std::string(n.member->text()) + ")";
  }
  std::string operator()(const ExprIndex& n) { return "(index " + describe(*n.base) + " " + describe(*n.index) + ")"; }
  std::string operator()(const ExprUnary& n) { return "(" + std::string(n.op->text()) + " " + describe(*n.expr) + ")"; }
  // The qualifiers are joined to the operator: `&x` gives `(& x)`, `&mut x` gives `(&mut x)` and
  // `&raw const x` gives `(&raw const x)`.
  std::string operator()(const ExprReference& n) {
    std::string op = "&";
    if (n.raw) op += "raw ";
    if (n.const_or_mut) op += n.const_or_mut->text();
    return "(" + op + " " + describe(*n.expr) + ")";
  }
  std::string operator()(const ExprBinary& n) {
    return "(" + n.op.text() + " " + describe(*n.left) + " " + describe(*n.right) + ")";
  }
  std::string operator()(const ExprCast& n) { return "(as " + describe(*n.expr) + " " + leaf(*n.ty) + ")"; }
  // Both ends are always shown, so `a..` is `(.. a _)` and `..b` is `(.. _ b)`.
  std::string operator()(const ExprRange& n) {
    return "(" + n.limits.text() + " " + describe_opt(n.start) + " " + describe_opt(n.end) + ")";
  }
  std::string operator()(const ExprTry& n) { return "(? " + describe(*n.expr) + ")"; }
  std::string operator()(const ExprAwait& n) { return "(await " + describe(*n.base) + ")"; }
  // Parentheses stay visible as a node, so written grouping differs from precedence: `(a + b) * c`
  // is `(* (paren (+ a b)) c)`.
  std::string operator()(const ExprParen& n) { return "(paren " + describe(*n.expr) + ")"; }
  std::string operator()(const ExprGroup& n) { return "(group " + describe(*n.expr) + ")"; }
  std::string operator()(const ExprTuple& n) { return "(tuple" + describe_list(n.elems) + ")"; }
  std::string operator()(const ExprArray& n) { return "(array" + describe_list(n.elems) + ")"; }
  std::string operator()(const ExprRepeat& n) { return "(repeat " + describe(*n.expr) + " " + describe(*n.len) + ")"; }
  // A shorthand field has no colon and shows its name alone, so `S { a, b: 1, ..r }` is `(struct S
  // a b=1 ..r)`.
  std::string operator()(const ExprStruct& n) {
    std::string out = "(struct " + leaf(n.path);
    for (const FieldValue& f : n.fields.items)
      out += " " + std::string(f.member->text()) + (f.colon ? "=" + describe(*f.expr) : "");
    // Tests the dots, not the base expression, so a bare `..` still shows, as `.._`.
    if (n.dot2) out += " .." + describe_opt(n.rest);
    return out + ")";
  }
  std::string operator()(const ExprBlock& n) {
    return (n.label ? describe(n.label->name) + ":" : "") + describe(*n.block);
  }
  std::string operator()(const ExprUnsafe& n) { return "(unsafe " + describe(*n.block) + ")"; }
  std::string operator()(const ExprConst& n) { return "(const " + describe(*n.block) + ")"; }
  std::string operator()(const ExprAsync& n) {
    return std::string("(async") + (n.move_kw ? " move " : " ") + describe(*n.block) + ")";
  }
  std::string operator()(const ExprLet& n) { return "(let " + leaf(*n.pat) + " " + describe(*n.expr) + ")"; }
  // A missing `else` is left out, not written as `_`. Nothing can follow it, so the text stays
  // unambiguous.
  std::string operator()(const ExprIf& n) {
    return "(if " + describe(*n.cond) + " " + describe(*n.then_branch) +
           (n.else_branch ? " " + describe(*n.else_branch) : "") + ")";
  }
  std::string operator()(const ExprWhile& n) {
    return (n.label ? describe(n.label->name) + ":" : "") + "(while " + describe(*n.cond) + " " + describe(*n.body) +
           ")";
  }
  std::string operator()(const ExprForLoop& n) {
    return (n.label ? describe(n.label->name) + ":" : "") + "(for " + leaf(*n.pat) + " " + describe(*n.expr) + " " +
           describe(*n.body) + ")";
  }
  std::string operator()(const ExprLoop& n) {
    return (n.label ? describe(n.label->name) + ":" : "") + "(loop " + describe(*n.body) + ")";
  }
  // Each arm gets its own brackets, with the guard inside: `match x { A if g => 1, _ => 2 }` gives
  // `(match x [A if g => 1] [_ => 2])`.
  std::string operator()(const ExprMatch& n) {
    std::string out = "(match " + describe(*n.expr);
    for (const Arm& a : n.arms) {
      out += " [" + leaf(*a.pat);
      if (a.guard) out += " if " + describe(*a.guard);
      out += " => " + describe(*a.body) + "]";
    }
    return out + ")";
  }
  // Inputs show only their patterns: `|a, b| a` gives `(closure |a,b| a)`. The bars are written
  // even when there are no inputs.
  std::string operator()(const ExprClosure& n) {
    std::string out = "(closure";
    for (Tok q : n.qualifiers) out += " " + std::string(q->text());
    out += " |";
    for (size_t i = 0; i < n.inputs.items.size(); ++i) out += (i ? "," : "") + leaf(*n.inputs.items[i].pat);
    out += "|";
    if (n.output.ty) out += " -> " + leaf(*n.output.ty);
    return out + " " + describe(*n.body) + ")";
  }
  std::string operator()(const ExprBreak& n) {
    return "(break" + (n.label ? " " + describe(*n.label) : "") + (n.expr ? " " + describe(*n.expr) : "") + ")";
  }
  std::string operator()(const ExprContinue& n) {
    return "(continue" + (n.label ? " " + describe(*n.label) : "") + ")";
  }
  std::string operator()(const ExprReturn& n) { return "(return" + (n.expr ? " " + describe(*n.expr) : "") + ")"; }
  std::string operator()(const ExprYield& n) { return "(yield" + (n.expr ? " " + describe(*n.expr) : "") + ")"; }
  std::string operator()(const ExprBecome& n) { return "(become " + describe(*n.expr) + ")"; }
  // Only the path is shown; the macro's arguments are covered by the token comparison in
  // `parse_and_describe`.
  std::string operator()(const ExprMacro& n) { return "(macro " + leaf(n.mac.path) + ")"; }
  std::string operator()(const ExprInfer&) { return "_"; }
  std::string operator()(const ExprVerbatim& n) { return "(verbatim " + compact(n.tokens) + ")"; }
};

// Attributes appear only as a count before the node, so `a` with two attributes is `#2a`.
inline std::string describe(const Expr& e) {
  std::string body = visit(e, Describer{});
  return e.attrs.empty() ? body : "#" + std::to_string(e.attrs.size()) + body;
}

// The kinds are tried in turn, and what matches none of them is written as a lone `;`. The
// semicolon of an expression or macro statement is kept, since it separates `a;` from a block's
// final value `a`.
inline std::string describe(const Stmt& s) {
  std::string mark = s.group ? "$" : "";
  if (auto* l = as<Local>(s)) {
    std::string out = "(let " + leaf(*l->pat);
    if (l->init) out += " " + describe(*l->init);
    if (l->diverge) out += " else " + describe(*l->diverge);
    return mark + out + ")";
  }
  // Items are not described further than telling functions from the rest.
  if (auto* i = as<StmtItem>(s)) return mark + (is<ItemFn>(*i->item) ? "(fn)" : "(item)");
  if (auto* e = as<StmtExpr>(s)) return mark + describe(*e->expr) + (e->semi ? ";" : "");
  if (auto* m = as<StmtMacro>(s)) return mark + "(mac " + leaf(m->mac.path) + ")" + (m->semi ? ";" : "");
  return mark + ";";
}

inline std::string describe(const Block& b) {
  std::string out = b.group ? "${" : "{";
  for (size_t i = 0; i < b.stmts.size(); ++i) out += (i ? " " : "") + describe(*b.stmts[i]);
  return out + "}";
}

// `s` with every `$[...]` turned into an invisible group holding `...`,
// with the bracket's spans.
inline TokenStream with_invisible_groups(const TokenStream& s) {
  std::vector<TokenTree> out;
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    // The bound is checked before looking at the next tree, so a `$` at the end of a stream is
    // copied as an ordinary token.
    bool marker = t.is_punct('$') && i + 1 < s.size() && s[i + 1].is_group(Delimiter::Bracket);
    // Advancing `i` here skips the `$`, which therefore does not appear in the result.
    const TokenTree& g = marker ? s[++i] : t;
    if (!g.is_group()) {
      out.push_back(g);
      continue;
    }
    // Ordinary groups are rebuilt as well, because markers may sit inside them: `($[a])` keeps its
    // parentheses and gets an invisible group within.
    out.push_back(TokenTree::group(marker ? Delimiter::None : g.delimiter(), with_invisible_groups(g.stream()),
                                   g.span(), g.span_open(), g.span_close()));
  }
  return TokenStream(std::move(out));
}

// A text lexed and parsed whole by `parse`, with the outcome described: the
// tree's S-expression, or `error: MESSAGE @ LINE:COL`. A parse that succeeds
// must print back exactly the input tokens; a mismatch is reported as
// `print mismatch: ...`. With `groups` set, `$[...]` is an invisible group.
template <class F>
std::string parse_and_describe(std::string_view text, F&& parse, bool groups = false) {
  // Must live until the error is formatted, since it turns the error's span into a line and
  // column.
  SourceMap map;
  auto lexed = lex(text, map);
  if (!lexed.ok()) return "lex error: " + lexed.error().message();
  // The converted stream is also what the printed tokens are compared with, so invisible groups
  // must survive printing too.
  TokenStream input = groups ? with_invisible_groups(*lexed) : *lexed;
  Arena arena;
  Cursor c(arena, input, Span::call_site());
  auto r = parse_all(c, parse);
  if (!r.ok()) return "error: " + r.error().message() + " @ " + map.format_start(r.error().start());
  TokenStream printed = to_tokens(deref(*r));
  // Checked before describing, because the description leaves details out, such as macro arguments
  // and the contents of attributes. A parser that lost them would otherwise go unnoticed.
  if (!same_tokens(printed, input)) return "print mismatch: " + to_string(printed);
  return describe(deref(*r));
}

template <class F>
std::string parse_and_describe_grouped(std::string_view text, F&& parse) {
  return parse_and_describe(text, parse, true);
}

}  // namespace wendle::syntax::testing
