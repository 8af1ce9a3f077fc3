#include "front/assoc_block.h"

#include <string_view>
#include <vector>

#include "attr/args.h"
#include "expand/param_fields.h"
#include "front/function.h"
#include "front/instrument.h"
#include "syntax/assoc.h"
#include "syntax/cursor.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/visit.h"

namespace wendle::front {

using namespace syntax;

namespace {

// An attribute whose path ends in `instrument`: `#[instrument]`,
// `#[wendle::instrument(...)]`, whatever path the user wrote.
bool is_instrument_attribute(const Attribute& a) {
  const TokenTree* last = nullptr;
  for (const TokenTree& t : a.bracket->stream()) {
    if (t.is_ident())
      last = &t;
    else if (!t.is_punct(':'))
      break;
  }
  return last && last->is_ident("instrument");
}

using Names = std::vector<std::string_view>;

bool contains(const Names& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// The variables an expression names: single-identifier paths, and every
// identifier among a macro's tokens (which may name a variable too).
class VariableFinder : public VisitMut {
 public:
  Names found;
  void visit_expr(Expr& node) override {
    if (auto* p = as<ExprPath>(node);
        p && !p->qself && !p->path.leading_colon && p->path.segments.size() == 1 && !p->path.segments.items[0].args)
      found.push_back(p->path.segments.items[0].ident->text());
    walk_expr(*this, node);
  }
  void visit_macro(Macro& node) override {
    add_idents(node.group->stream());
    walk_macro(*this, node);
  }

 private:
  void add_idents(const TokenStream& s) {
    for (const TokenTree& t : s) {
      if (t.is_ident()) found.push_back(t.text());
      if (t.is_group()) add_idents(t.stream());
    }
  }
};

struct Method {
  const AssocItem* item;
  Names params;  // the field names of its parameters
};

// `args` restricted to the parameters of `m`: skipped names it lacks, and
// custom fields whose values name a parameter of the block that it lacks,
// are taken out. A skipped name no method has stays where `report` is set.
void restrict_to(Arena& arena, attr::InstrumentArgs& args, const Method& m, const Names& all, bool report) {
  SliceBuilder<Tok> skipped;
  for (Tok s : args.skipped)
    if (contains(m.params, s->text()) || (report && !contains(all, s->text()))) skipped.push_back(s);
  args.skipped = arena.slice(skipped);
  if (!args.fields) return;
  SliceBuilder<attr::Fields::Entry> entries;
  for (const attr::Fields::Entry& e : args.fields->entries) {
    bool keep = true;
    if (e.field.value) {
      VariableFinder finder;
      finder.visit_expr(*e.field.value);
      for (std::string_view name : finder.found) keep = keep && (contains(m.params, name) || !contains(all, name));
    }
    if (keep) entries.push_back(e);
  }
  args.fields->entries = arena.slice(entries);
}

// Every opaque group in `t`, itself included, to be opened whole.
void open_deep(const TokenTree& t, std::vector<Opening>& open) {
  if (t.is_opaque())
    open.push_back({t.origin(), true});
  else if (t.is_group())
    for (const TokenTree& inner : t.stream()) open_deep(inner, open);
}

// The block with its methods instrumented, or compile-error tokens; the
// groups some method still needs opened go to `open` (the tokens are then
// of no use).
TokenStream expand_block(Arena& arena, const TokenStream& args_tokens, const TokenStream& item,
                         std::vector<Opening>& open) {
  auto args = attr::parse_instrument_args(arena, args_tokens);
  if (!args.ok()) return render_error(args.error());

  Cursor c(arena, item, Span::call_site());
  auto head = parse_assoc_block_head(c);
  if (!head.ok()) return render_error(head.error());
  const TypePath* self_type = head->self_ty ? as<TypePath>(head->self_ty) : nullptr;
  Cursor inner = c.enter();
  const TokenTree& braces = c.bump();
  if (!c.eof()) return render_error(c.error("unexpected token"));

  auto inner_attrs = parse_inner_attrs(inner);
  if (!inner_attrs.ok()) return render_error(inner_attrs.error());
  std::vector<AssocItem> items;
  while (!inner.eof()) {
    auto next = parse_assoc_item(inner);
    if (!next.ok()) return render_error(next.error());
    items.push_back(*next);
  }

  std::vector<Method> methods;
  Names all;
  for (const AssocItem& i : items) {
    if (!i.sig || !i.has_body || i.sig->const_kw) continue;
    bool own = false;
    for (const Attribute& a : i.attrs) own = own || is_instrument_attribute(a);
    if (own) continue;
    Method m{&i, {}};
    for (const expand::ParamField& f : expand::param_fields(arena, i.sig->inputs, self_type))
      m.params.push_back(f.field_name->text());
    all.insert(all.end(), m.params.begin(), m.params.end());
    methods.push_back(std::move(m));
  }

  TokenStreamBuilder body;
  print(*inner_attrs, body);
  size_t next_method = 0;
  for (const AssocItem& i : items) {
    if (next_method == methods.size() || methods[next_method].item != &i) {
      for (const TokenTree& t : i.tokens) body.push(t);
      continue;
    }
    // A record of its own for each method: span construction rewrites the
    // values of the custom fields in place.
    auto method_args = attr::parse_instrument_args(arena, args_tokens);
    restrict_to(arena, *method_args, methods[next_method], all, next_method == 0);
    ++next_method;
    TokenStream fn(std::vector<TokenTree>(i.tokens.begin(), i.tokens.end()));
    // What a function written alone needs, and the groups before its body
    // in full (a brace group among them came with its own trees only).
    std::vector<Opening> asked;
    for (size_t k = 0; k + 1 < fn.size(); ++k) open_deep(fn[k], asked);
    bool partial = false;
    fn_openings(fn, asked, partial);
    if (!asked.empty()) {
      open.insert(open.end(), asked.begin(), asked.end());
      continue;
    }
    if (auto out = instrument_fn(arena, *method_args, fn, self_type, partial))
      body.append(*out);
    else
      open_all(fn[fn.size() - 1].stream(), open);
  }

  TokenStreamBuilder out;
  for (const TokenTree& t : head->tokens) out.push(t);
  out.push(TokenTree::group(Delimiter::Brace, std::move(body).build(), braces.span(), braces.span_open(),
                            braces.span_close()));
  return std::move(out).build();
}

}  // namespace

void instrument_assoc_block(const TokenStream& args, const TokenStream& item, Expansion& e) {
  // The head in full and the block's own trees; then in the braces every
  // group whole but the brace groups (the functions' bodies), of which their
  // own trees, as for a function written alone.
  const TokenTree* braces = item.size() ? &item[item.size() - 1] : nullptr;
  for (const TokenTree& t : item)
    if (t.is_opaque()) e.open.push_back({t.origin(), &t != braces || !t.is_group(Delimiter::Brace)});
  if (!e.open.empty()) return;
  if (braces && braces->is_group(Delimiter::Brace)) {
    for (const TokenTree& t : braces->stream())
      if (t.is_opaque()) e.open.push_back({t.origin(), !t.is_group(Delimiter::Brace)});
    if (!e.open.empty()) return;
  }
  Arena arena;
  TokenStream out = expand_block(arena, args, item, e.open);
  if (e.open.empty()) e.tokens = std::move(out);
}

}  // namespace wendle::front
