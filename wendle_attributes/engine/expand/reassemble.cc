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
  const Type* type;
  TokenTree infer;
};

// Every `impl Trait` of a type, at any depth, not looking inside one.
class ImplTraitFinder : public VisitMut {
 public:
  std::vector<Erased> found;
  void visit_type(Type& node) override {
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

// `{ #[allow(...)] if false { let __wendle_attr_fake_return: T = loop {}; return ...; } { body } }`
TokenStream wrap_body(const item::MaybeItemFn& fn) {
  TokenStream ret_ty;
  Span anchor;
  if (const ReturnType& out = fn.signature.output; !out.empty()) {
    ImplTraitFinder finder;
    finder.visit_type(*out.ty);
    // `let v: ! = ...` needs the unstable never type, so a function declared
    // `-> !` (which stable Rust accepts) names the inferred type instead.
    if (auto* never = as<TypeNever>(out.ty))
      finder.found.push_back({never, TokenTree::ident("_", never->bang->span())});
    ret_ty = to_tokens(*out.ty, PrintErased(finder.found));
    anchor = span_of(to_tokens(*out.ty));
  } else {
    TokenStreamBuilder unit;
    unit.push(TokenTree::group(Delimiter::Parenthesis, TokenStream(), Span::call_site()));
    ret_ty = std::move(unit).build();
    anchor = fn.signature.ident->span();
  }
  static const Template kFakeReturn(
      "#[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, "
      "clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::unreachable)] "
      "if false { let __wendle_attr_fake_return: #ty = loop {}; return __wendle_attr_fake_return; }");
  TokenStreamBuilder inner;
  kFakeReturn.expand_into(inner, anchor, {{"ty", ret_ty}});
  inner.push(TokenTree::group(Delimiter::Brace, fn.body, Span::call_site()));
  TokenStreamBuilder outer;
  outer.push(TokenTree::group(Delimiter::Brace, std::move(inner).build(), Span::call_site()));
  return std::move(outer).build();
}

}  // namespace

TokenStream gen_function(Arena& arena, const item::MaybeItemFn& fn, attr::InstrumentArgs& args,
                         std::string_view fn_name, const TypePath* self_type) {
  TokenTree warnings = args.warnings();
  const Signature& sig = fn.signature;
  TokenStream body =
      gen_block(arena, Body::from_tokens(wrap_body(fn)), sig.inputs, bool(sig.async_kw), args, fn_name, self_type);

  TokenStreamBuilder out;
  print(fn.outer_attributes, out);
  print(fn.visibility, out);
  print(sig, out);

  TokenStreamBuilder inner;
  print(fn.inner_attributes, inner);
  inner.push(std::move(warnings));
  inner.append(body);
  out.push(TokenTree::group(Delimiter::Brace, std::move(inner).build(), fn.body_braces.whole, fn.body_braces.open,
                            fn.body_braces.close));
  return std::move(out).build();
}

}  // namespace wendle::expand
