#include "expand/async_trait.h"

#include "expand/body.h"
#include "expand/reassemble.h"
#include "expand/rename.h"
#include "item/item_fn.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace wendle::expand {

using namespace syntax;

namespace {

// The expression inside the invisible groups a macro's `$e:expr` put around
// it; a group with attributes of its own is kept.
const Expr& ungrouped(const Expr& e) {
  const Expr* inner = &e;
  while (auto* g = as<ExprGroup>(inner)) {
    if (!inner->attrs.empty()) break;
    inner = g->expr;
  }
  return *inner;
}

const ExprPath* as_path(const Expr& e) { return as<ExprPath>(ungrouped(e)); }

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
const TypePath* find_self_type(const ItemFn& inner) {
  for (const FnArg& arg : inner.sig.inputs.items) {
    if (arg.is_receiver) continue;
    auto* ident = as<PatIdent>(arg.pat);
    if (!ident || ident->ident->text() != "_self") continue;
    const Type* ty = arg.ty;
    if (auto* r = as<TypeReference>(ty)) ty = r->elem;
    if (auto* p = as<TypePath>(ty)) return p;
  }
  return nullptr;
}

}  // namespace

namespace {

// The last expression statement of the body, let, item and macro statements
// after it passed over.
const StmtExpr* last_expression(const ItemFn& function) {
  Slice<Stmt*> stmts = function.block->stmts;
  for (size_t i = stmts.size(); i-- > 0;)
    if (auto* last = as<StmtExpr>(stmts[i])) return last;
  return nullptr;
}

}  // namespace

bool AsyncInfo::may_match(const ItemFn& function) {
  if (function.sig.async_kw) return false;
  const StmtExpr* last = last_expression(function);
  if (!last) return false;
  const Expr& expr = ungrouped(*last->expr);
  if (is<ExprAsync>(expr) || is<ExprVerbatim>(expr)) return true;
  auto* call = as<ExprCall>(expr);
  if (!call) return false;
  if (is<ExprVerbatim>(ungrouped(*call->func))) return true;
  const ExprPath* callee = as_path(*call->func);
  return callee && ends_with(callee_text(*callee), "Box::pin");
}

AsyncInfo AsyncInfo::from_fn(const ItemFn& function) {
  if (function.sig.async_kw) return {};
  Slice<Stmt*> stmts = function.block->stmts;
  const StmtExpr* last = last_expression(function);
  if (!last) return {};
  const Expr& expr = ungrouped(*last->expr);

  AsyncInfo info;
  info.replaced_statement = last;
  info.outer_function = &function;
  if (auto* block = as<ExprAsync>(expr)) {
    info.shape = Shape::AsyncBlock;
    info.block_expression = block;
    return info;
  }
  auto* call = as<ExprCall>(expr);
  if (!call) return {};
  const ExprPath* callee = as_path(*call->func);
  if (!callee || !ends_with(callee_text(*callee), "Box::pin")) return {};
  if (call->args.empty()) return {};
  const Expr& first = ungrouped(*call->args.items.front());
  if (auto* block = as<ExprAsync>(first)) {
    info.shape = Shape::AsyncBlock;
    info.block_expression = block;
    info.boxed = true;
    info.call = call;
    return info;
  }
  auto* inner_call = as<ExprCall>(first);
  const ExprPath* inner_callee = inner_call ? as_path(*inner_call->func) : nullptr;
  if (!inner_callee) return {};
  std::string inner_name = callee_text(*inner_callee);
  for (const Stmt* s : stmts) {
    auto* item = as<StmtItem>(s);
    const ItemFn* f = item ? as<ItemFn>(item->item) : nullptr;
    if (!f || !f->sig.async_kw || f->sig.ident->text() != inner_name) continue;
    info.shape = Shape::InnerFunction;
    info.replaced_statement = s;
    info.inner_function = f;
    info.receiver_type = find_self_type(*f);
    return info;
  }
  return {};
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

TokenStream rewrite_async_block(Arena& arena, const AsyncInfo& info, attr::InstrumentArgs& args,
                                std::string_view fn_name) {
  const ExprAsync& async_block = *info.block_expression;
  TokenStream instrumented = gen_block(arena, Body::from_block(*async_block.block), info.outer_function->sig.inputs,
                                       true, args, fn_name, nullptr);
  // The new block stands where the user's did, with its `async` and its braces: rustc's errors
  // about the block's value (a mismatch with the return type) point there.
  const TokenTree& braces = *async_block.block->brace;
  static const Template kAsyncMove("#attrs #async_kw move #body");
  TokenStream block = kAsyncMove.expand(async_block.async_kw->span(),
                                        {{"attrs", to_tokens(async_block.attrs)},
                                         {"async_kw", *async_block.async_kw},
                                         {"body", TokenTree::group(Delimiter::Brace, instrumented, braces.span(),
                                                                   braces.span_open(), braces.span_close())}});
  if (!info.boxed) return block;

  const ExprCall& call = *info.call;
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
      print(call.args.sep(i), b);
    }
  });
  return std::move(out).build();
}

}  // namespace

TokenStream AsyncInfo::gen_async(Arena& arena, attr::InstrumentArgs& args, std::string_view fn_name) const {
  const ItemFn& outer = *outer_function;
  TokenStream replacement;
  if (shape == Shape::AsyncBlock) {
    TokenStreamBuilder b;
    b.append(rewrite_async_block(arena, *this, args, fn_name));
    if (auto* stmt = as<StmtExpr>(replaced_statement)) print(stmt->semi, b);
    replacement = std::move(b).build();
  } else {
    item::MaybeItemFn inner = item::from_item_fn(arena, *inner_function);
    replacement = gen_function(arena, inner, args, fn_name, receiver_type);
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
  Slice<Stmt*> stmts = outer.block->stmts;
  for (size_t i = 0; i < stmts.size(); ++i) {
    if (stmts[i] == replaced_statement)
      body.append(replacement);
    else
      print(*stmts[i], body);
    if (auto semi = stmt_separator(stmts, i)) body.push(std::move(*semi));
  }
  out.push(TokenTree::group(Delimiter::Brace, std::move(body).build(), Span::call_site()));
  return std::move(out).build();
}

}  // namespace wendle::expand
