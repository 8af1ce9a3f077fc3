#include "expand/reassemble.h"

#include "expand/body.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace wendle::expand {

using namespace syntax;

void ImplTraitEraser::visit_type(Type& node) {
  if (std::holds_alternative<TypeImplTrait>(node.v)) {
    Span span = span_of(to_tokens(node));
    node.v = TypeInfer{Tok::ident("_", span)};
    return;
  }
  walk_type(*this, node);
}

Type erase_impl_trait(const Type& ty) {
  Type copy = ty;
  ImplTraitEraser eraser;
  eraser.visit_type(copy);
  return copy;
}

namespace {

// `{ #[allow(...)] if false { let __wendle_attr_fake_return: T = loop {}; return ...; } { body } }`
TokenStream wrap_body(const lib::MaybeItemFnView& fn) {
  TokenStream ret_ty;
  Span anchor;
  if (const ReturnType& out = fn.signature.output; !out.empty()) {
    Type erased = erase_impl_trait(*out.ty);
    // `let v: ! = ...` needs the unstable never type, so a function declared
    // `-> !` (which stable Rust accepts) names the inferred type instead.
    if (auto* never = std::get_if<TypeNever>(&erased.v)) erased.v = TypeInfer{Tok::ident("_", never->bang.span())};
    ret_ty = to_tokens(erased);
    anchor = span_of(to_tokens(*out.ty));
  } else {
    ret_ty = TokenStream({Tok::group(Delimiter::Parenthesis, TokenStream(), Span::call_site())});
    anchor = fn.signature.ident.span();
  }
  static const Template kFakeReturn(
      "#[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression, clippy::empty_loop, "
      "clippy::let_unit_value, clippy::let_with_type_underscore, clippy::needless_return, clippy::unreachable)] "
      "if false { let __wendle_attr_fake_return: #ty = loop {}; return __wendle_attr_fake_return; }");
  TokenStreamBuilder inner;
  kFakeReturn.expand_into(inner, anchor, {{"ty", ret_ty}});
  inner.push(Tok::group(Delimiter::Brace, fn.body, Span::call_site()));
  return TokenStream({Tok::group(Delimiter::Brace, std::move(inner).build(), Span::call_site())});
}

}  // namespace

TokenStream gen_function(const lib::MaybeItemFnView& fn, attr::InstrumentArgs args, std::string_view fn_name,
                         const TypePath* self_type) {
  Tok warnings = args.warnings();
  const Signature& sig = fn.signature;
  TokenStream body = gen_block(Body::from_tokens(wrap_body(fn)), sig.inputs, sig.async_kw.has_value(),
                               std::move(args), fn_name, self_type);

  TokenStreamBuilder out;
  print(fn.outer_attributes, out);
  print(fn.visibility, out);
  for (const auto* q : {&sig.default_kw, &sig.const_kw, &sig.async_kw, &sig.unsafe_kw, &sig.safe_kw})
    if (*q) out.push(**q);
  if (sig.abi) {
    out.push(sig.abi->extern_kw);
    if (sig.abi->name) out.push(*sig.abi->name);
  }
  out.push(sig.fn_kw);
  out.push(sig.ident);
  print(sig.generics, out);
  print_group(sig.paren, out, [&](TokenStreamBuilder& params) {
    for (size_t i = 0; i < sig.inputs.size(); ++i) {
      print(sig.inputs.items[i], params);
      if (sig.inputs.seps[i]) params.push(*sig.inputs.seps[i]);
    }
    if (sig.variadic) print(*sig.variadic, params);
  });
  print(sig.output, out);
  if (sig.where_clause) print(*sig.where_clause, out);

  TokenStreamBuilder inner;
  print(fn.inner_attributes, inner);
  inner.push(std::move(warnings));
  inner.append(body);
  out.push(Tok::group(Delimiter::Brace, std::move(inner).build(), fn.body_braces.whole, fn.body_braces.open,
                      fn.body_braces.close));
  return std::move(out).build();
}

}  // namespace wendle::expand
