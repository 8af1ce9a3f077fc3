#include "expand/reassemble.h"

#include <vector>

#include "expand/body.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/visit.h"

namespace wendle::expand {

using namespace syntax;

namespace {

// Types printed as `_`: each a node of the tree with the `_` that stands in
// its place.
struct Erased {
  // Matched by address, so the entry holds only for this very node and while the tree stays in
  // place; an equal type elsewhere is not affected.
  const Type* type;
  TokenTree infer;
};

// Every `impl Trait` of a type, at any depth, not looking inside one.
class ImplTraitFinder : public VisitMut {
 public:
  std::vector<Erased> found;
  void visit_type(Type& node) override {
    // Returning here leaves out an `impl Trait` nested in this one, which vanishes together with
    // the outer one when `_` is printed.
    if (is<TypeImplTrait>(node)) {
      found.push_back({&node, TokenTree::ident("_", span_of(to_tokens(node)))});
      return;
    }
    walk_type(*this, node);
  }
};

class PrintErased : public TypeSubstitution {
 public:
  explicit PrintErased(const std::vector<Erased>& erased) : erased_(erased) {}
  bool print_instead(const Type& type, TokenStreamBuilder& out) const override {
    for (const Erased& e : erased_)
      if (e.type == &type) {
        out.push(e.infer);
        return true;
      }
    return false;
  }

 private:
  const std::vector<Erased>& erased_;
};

// `{ #[allow(...)] if false { let __wendle_attr_fake_return: T = ...; return ...; } { body } }`
TokenStream wrap_body(const item::MaybeItemFn& fn, bool in_closure) {
  TokenStream ret_ty;
  Span anchor;
  if (const ReturnType& out = fn.signature.output; !out.empty()) {
    ImplTraitFinder finder;
    finder.visit_type(*out.ty);
    // `let v: ! = ...` needs the unstable never type, so a function declared
    // `-> !` (which stable Rust accepts) names the inferred type instead.
    if (auto* never = as<TypeNever>(out.ty))
      finder.found.push_back({never, TokenTree::ident("_", never->bang->span())});
    {
      PrintErased erased(finder.found);
      ret_ty = to_tokens(*out.ty);
    }
    anchor = span_of(to_tokens(*out.ty));
  } else {
    TokenStreamBuilder unit;
    unit.push(TokenTree::group(Delimiter::Parenthesis, TokenStream(), Span::call_site()));
    ret_ty = std::move(unit).build();
    anchor = fn.signature.ident->span();
  }
  // The value is a call of type `T`, not `loop {}`: code after an expression of type `!` is
  // unreachable, and allowing `unreachable_code` fails in a crate that forbids it. (`T` is `!`
  // for a function that never returns, whose `return` clippy then reads as diverging.)
  static const Template kFakeReturn(
      "#[allow(clippy::diverging_sub_expression, clippy::let_unit_value, clippy::let_with_type_underscore, "
      "clippy::needless_return)] "
      "if false { let __wendle_attr_fake_return: #ty = ::wendle::__fake_return(); "
      "return __wendle_attr_fake_return; }");
  TokenStreamBuilder inner;
  kFakeReturn.expand_into(inner, anchor, {{"ty", ret_ty}});
  // rustc reports a body without a tail at the return type when the block is the function's
  // body, that is when it has the span of the function's braces. The body keeps its braces' spans
  // so that it reads as the function's body, except in a closure (`err`, `ret`), whose return type
  // rustc would name instead: there the block takes the return type's span, where the mismatch
  // is then reported.
  // An attribute on the block keeps rustc's `unused_braces` from reading the braces, now
  // spanned as the user's, as written around the body's one expression.
  static const Template kBodyAttr("#[allow()]");
  kBodyAttr.expand_into(inner, Span::call_site());
  const item::BraceSpans& braces = fn.body_braces;
  if (in_closure && !fn.signature.output.empty())
    inner.push(TokenTree::group(Delimiter::Brace, fn.body, anchor));
  else
    inner.push(TokenTree::group(Delimiter::Brace, fn.body, braces.whole, braces.open, braces.close));
  TokenStreamBuilder outer;
  outer.push(TokenTree::group(Delimiter::Brace, std::move(inner).build(), Span::call_site()));
  return std::move(outer).build();
}

}  // namespace

TokenStream gen_function(Arena& arena, const item::MaybeItemFn& fn, attr::InstrumentArgs& args,
                         std::string_view fn_name, const TypePath* self_type) {
  TokenTree warnings = args.warnings();
  const Signature& sig = fn.signature;
  // A plain body with events runs as a closure (see gen_block).
  bool in_closure = !sig.async_kw && (args.err_event || args.ret_event);
  TokenStream body = gen_block(arena, Body::from_tokens(wrap_body(fn, in_closure)), sig.inputs, bool(sig.async_kw),
                               args, fn_name, self_type);

  TokenStreamBuilder out;
  print(fn.outer_attributes, out);
  print(fn.visibility, out);
  for (Tok q : {sig.default_kw, sig.const_kw, sig.async_kw, sig.unsafe_kw, sig.safe_kw}) print(q, out);
  if (sig.abi) {
    out.push(*sig.abi->extern_kw);
    print(sig.abi->name, out);
  }
  out.push(*sig.fn_kw);
  out.push(*sig.ident);
  print(sig.generics, out);
  print_group(sig.paren, out, [&](TokenStreamBuilder& params) {
    for (size_t i = 0; i < sig.inputs.size(); ++i) {
      print(sig.inputs.items[i], params);
      print(sig.inputs.sep(i), params);
    }
    print(sig.variadic, params);
  });
  print(sig.output, out);
  print(sig.where_clause, out);

  TokenStreamBuilder inner;
  print(fn.inner_attributes, inner);
  inner.push(std::move(warnings));
  inner.append(body);
  out.push(TokenTree::group(Delimiter::Brace, std::move(inner).build(), fn.body_braces.whole, fn.body_braces.open,
                            fn.body_braces.close));
  return std::move(out).build();
}

}  // namespace wendle::expand
