#include "expand/async_trait.h"

#include "expand/body.h"
#include "expand/reassemble.h"
#include "expand/rename.h"
#include "lib/item_fn.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace wendle::expand {

using namespace syntax;

namespace {

// The expression inside the invisible groups a macro's `$e:expr` put around
// it; a group with attributes of its own is kept.
const Expr& ungrouped(const Expr& e) {
  const Expr* inner = &e;
  while (auto* g = std::get_if<ExprGroup>(&inner->v)) {
    if (!inner->attrs.empty()) break;
    inner = g->expr.get();
  }
  return *inner;
}

const ExprPath* as_path(const Expr& e) { return std::get_if<ExprPath>(&ungrouped(e).v); }

// The text by which a callee is compared: the path's text, after the trait's
// segments when the path is qualified as `<T as Trait>::rest`, so that it
// reads as the whole path `Trait::rest` written after the qualified self.
std::string callee_text(const ExprPath& callee) {
  std::string text = path_to_string(callee.path);
  if (callee.qself && callee.qself->trait_path) {
    std::string trait = path_to_string(*callee.qself->trait_path);
    text = text.empty() ? trait : trait + "::" + text;
  }
  return text;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The self type: the written type of the first `_self` parameter, one
// reference removed, when that is a type path.
std::optional<TypePath> find_self_type(const ItemFn& inner) {
  for (const FnArg& arg : inner.sig.inputs.items) {
    if (arg.is_receiver) continue;
    auto* ident = std::get_if<PatIdent>(&arg.pat->v);
    if (!ident || ident->ident.text() != "_self") continue;
    const Type* ty = arg.ty.get();
    if (auto* r = std::get_if<TypeReference>(&ty->v)) ty = r->elem.get();
    if (auto* p = std::get_if<TypePath>(&ty->v)) return *p;
  }
  return std::nullopt;
}

}  // namespace

std::optional<AsyncInfo> AsyncInfo::from_fn(const ItemFn& function) {
  if (function.sig.async_kw) return std::nullopt;
  const std::vector<Stmt>& stmts = function.block->stmts;
  const Stmt* last = nullptr;
  for (auto it = stmts.rbegin(); it != stmts.rend(); ++it)
    if (it->kind == Stmt::Kind::Expr) {
      last = &*it;
      break;
    }
  if (!last) return std::nullopt;
  const Expr& expr = ungrouped(*last->expr);

  AsyncInfo info;
  info.replaced_statement = last;
  info.outer_function = &function;
  if (std::holds_alternative<ExprAsync>(expr.v)) {
    info.shape = AsyncBlock{&expr, false, nullptr};
    return info;
  }
  auto* call = std::get_if<ExprCall>(&expr.v);
  if (!call) return std::nullopt;
  const ExprPath* callee = as_path(*call->func);
  if (!callee || !ends_with(callee_text(*callee), "Box::pin")) return std::nullopt;
  if (call->args.empty()) return std::nullopt;
  const Expr& first = ungrouped(call->args.items.front());
  if (std::holds_alternative<ExprAsync>(first.v)) {
    info.shape = AsyncBlock{&first, true, call};
    return info;
  }
  auto* inner_call = std::get_if<ExprCall>(&first.v);
  const ExprPath* inner_callee = inner_call ? as_path(*inner_call->func) : nullptr;
  if (!inner_callee) return std::nullopt;
  std::string inner_name = callee_text(*inner_callee);
  for (const Stmt& s : stmts) {
    if (s.kind != Stmt::Kind::Item || s.item->kind != Item::Kind::Fn || !s.item->fn) continue;
    const ItemFn& f = *s.item->fn;
    if (!f.sig.async_kw || f.sig.ident.text() != inner_name) continue;
    info.replaced_statement = &s;
    info.shape = InnerFunction{&f};
    info.receiver_type = find_self_type(f);
    return info;
  }
  return std::nullopt;
}

namespace {

// Whether the callee of a recognised `...Box::pin` call is the standard
// library's `Box::pin`: its text is `Box::pin`, `boxed::Box::pin`,
// `std::boxed::Box::pin` or `alloc::boxed::Box::pin`. A path from the crate
// root (`::Box::pin`, `::boxed::Box::pin`) names a crate of that name, so
// with a leading `::` only the last two count.
bool is_std_box_pin(const ExprPath& callee) {
  if (callee.qself) return false;
  std::string text = path_to_string(callee.path);
  if (text == "std::boxed::Box::pin" || text == "alloc::boxed::Box::pin") return true;
  return !callee.path.leading_colon && (text == "Box::pin" || text == "boxed::Box::pin");
}

TokenStream rewrite_async_block(const AsyncInfo::AsyncBlock& shape, const ItemFn& outer, attr::InstrumentArgs args,
                                std::string_view fn_name) {
  const Expr& expr = *shape.block_expression;
  const ExprAsync& async_block = std::get<ExprAsync>(expr.v);
  TokenStream instrumented =
      gen_block(Body::from_block(*async_block.block), outer.sig.inputs, true, std::move(args), fn_name, nullptr);
  static const Template kAsyncMove("#attrs async move { #body }");
  TokenStream block = kAsyncMove.expand(Span::call_site(), {{"attrs", to_tokens(expr.attrs)}, {"body", instrumented}});
  if (!shape.boxed) return block;

  const ExprCall& call = *shape.call;
  const ExprPath& callee = *as_path(*call.func);
  if (is_std_box_pin(callee)) {
    static const Template kBoxPin("::std::boxed::Box::pin(#block)");
    return kBoxPin.expand(Span::call_site(), {{"block", block}});
  }
  // Any other function whose name merely ends in `Box::pin` stays the one
  // the user called, with the arguments after the first.
  TokenStreamBuilder out;
  print(*call.func, out);
  print_group(call.paren, out, [&](TokenStreamBuilder& b) {
    b.append(block);
    for (size_t i = 0; i < call.args.size(); ++i) {
      if (i) print(call.args.items[i], b);
      if (call.args.seps[i]) b.push(*call.args.seps[i]);
    }
  });
  return std::move(out).build();
}

}  // namespace

TokenStream AsyncInfo::gen_async(attr::InstrumentArgs args, std::string_view fn_name) const {
  const ItemFn& outer = *outer_function;
  TokenStream replacement;
  if (auto* shape = std::get_if<AsyncBlock>(&this->shape)) {
    TokenStreamBuilder b;
    b.append(rewrite_async_block(*shape, outer, std::move(args), fn_name));
    if (replaced_statement->semi) b.push(*replaced_statement->semi);
    replacement = std::move(b).build();
  } else {
    ItemFn copy = *std::get<InnerFunction>(this->shape).function;
    lib::MaybeItemFn inner = lib::from_item_fn(std::move(copy));
    replacement = gen_function(lib::as_ref(inner), std::move(args), fn_name,
                               receiver_type ? &*receiver_type : nullptr);
  }

  TokenStreamBuilder out;
  TokenStreamBuilder body;
  for (const Attribute& a : outer.attrs)
    if (!a.is_inner()) print(a, out);
  // The outer function's inner attributes stay where such attributes stand:
  // at the head of its body.
  for (const Attribute& a : outer.attrs)
    if (a.is_inner()) print(a, body);
  print(outer.block->inner_attrs, body);
  print(outer.vis, out);
  print(outer.sig, out);
  // The body is a new group, so statements that a macro handed over in
  // invisible groups get the `;` that the groups stood for.
  const std::vector<Stmt>& stmts = outer.block->stmts;
  for (size_t i = 0; i < stmts.size(); ++i) {
    if (&stmts[i] == replaced_statement)
      body.append(replacement);
    else
      print(stmts[i], body);
    if (auto semi = stmt_separator(stmts, i)) body.push(std::move(*semi));
  }
  out.push(Tok::group(Delimiter::Brace, std::move(body).build(), Span::call_site()));
  return std::move(out).build();
}

}  // namespace wendle::expand
