#include "expand/body.h"

#include "expand/runtime.h"
#include "expand/span.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace wendle::expand {

using namespace syntax;

Body Body::from_tokens(TokenStream tokens) {
  Span span = span_of(tokens);
  return {std::move(tokens), span};
}

Body Body::from_block(const Block& block) { return {to_tokens(block), block.brace->span()}; }

namespace {

// `::wendle::event!(...)` recording `error = e` or `return = x`, through the debug wrapper
// (`?`) or the display wrapper (`%`) of a block that borrows the value. The block's braces take
// the span of the return type, and the block is the argument whose type must be `Debug` or
// `Display`: a value that lacks the trait is reported at the return type.
TokenStream gen_event(const TokenStream& target, const TokenStream& level, bool is_error, char marker,
                      Span value_span) {
  static const Template kError(WENDLE_RUNTIME "::event!(target: #target, #level, error = #wrapper(#value))");
  static const Template kReturn(WENDLE_RUNTIME "::event!(target: #target, #level, return = #wrapper(#value))");
  static const Template kDebug(WENDLE_RUNTIME "::field::debug");
  static const Template kDisplay(WENDLE_RUNTIME "::field::display");
  static const Template kBorrowedError("&e");
  static const Template kBorrowedReturn("&x");
  const Template& t = is_error ? kError : kReturn;
  TokenStream wrapper = (marker == '%' ? kDisplay : kDebug).expand(Span::call_site());
  TokenStream borrowed = (is_error ? kBorrowedError : kBorrowedReturn).expand(Span::call_site());
  TokenTree value = TokenTree::group(Delimiter::Brace, borrowed, value_span, value_span, value_span);
  return t.expand(Span::call_site(), {{"target", target}, {"level", level}, {"wrapper", wrapper}, {"value", value}});
}

char marker_for(attr::FormatMode mode, char unset) {
  switch (mode) {
    case attr::FormatMode::Display:
      return '%';
    case attr::FormatMode::Debug:
      return '?';
    case attr::FormatMode::Unset:
      break;
  }
  return unset;
}

}  // namespace

TokenStream gen_block(const Context& cx, const Body& body) {
  const attr::InstrumentArgs& args = cx.args;
  const RecordTokens& written = cx.written;
  const TokenStream& level = written.span_level;
  TokenStream follows_from = gen_follows_from(cx);
  auto [span, records] = gen_span(cx);

  TokenStream err_event, ret_event;
  if (args.err_event)
    err_event = gen_event(written.target, written.err_level, true, marker_for(args.err_event->mode, '%'), cx.output_span);
  if (args.ret_event)
    ret_event = gen_event(written.target, written.ret_level, false, marker_for(args.ret_event->mode, '?'), cx.output_span);

  const Span call_site = Span::call_site();
  if (cx.is_async) {
    // The future the instrumented one wraps: the body's own future, or one
    // that records its output (`ret`), its error (`err`) or both.
    static const Template kFuture("async move #body");
    static const Template kFutureRecordingReturn("async move { let x = async move #body.await; #ret; x }");
    static const Template kFutureRecordingError(
        "async move { match async move #body.await { #[allow(clippy::unit_arg)] Ok(x) => Ok(x), "
        "Err(e) => { #err; Err(e) } } }");
    static const Template kFutureRecordingBoth(
        "async move { let __match_scrutinee = async move #body.await; match __match_scrutinee { "
        "#[allow(clippy::unit_arg)] Ok(x) => { #ret; Ok(x) }, Err(e) => { #err; Err(e) } } }");
    TokenStream future;
    if (args.err_event && args.ret_event)
      future = kFutureRecordingBoth.expand(body.span, {{"body", body.tokens}, {"ret", ret_event}, {"err", err_event}});
    else if (args.err_event)
      future = kFutureRecordingError.expand(body.span, {{"body", body.tokens}, {"err", err_event}});
    else if (args.ret_event)
      future = kFutureRecordingReturn.expand(body.span, {{"body", body.tokens}, {"ret", ret_event}});
    else
      future = kFuture.expand(body.span, {{"body", body.tokens}});
    static const Template kAsync(
        "let __wendle_attr_span = #span; #records let __wendle_instrument_future = #future; "
        "if !__wendle_attr_span.is_disabled() { #follows_from " WENDLE_RUNTIME
        "::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await } "
        "else { __wendle_instrument_future.await }");
    return kAsync.expand(call_site,
                         {{"span", span}, {"records", records}, {"future", future}, {"follows_from", follows_from}});
  }

  static const Template kPrelude(
      "let __wendle_attr_span; let __wendle_attr_guard; "
      "if " WENDLE_RUNTIME "::level_enabled!(#level) || " WENDLE_RUNTIME
      "::if_log_enabled!(#level, { true } else { false }) { "
      "__wendle_attr_span = #span; #records #follows_from __wendle_attr_guard = __wendle_attr_span.enter(); }");
  TokenStream prelude = kPrelude.expand(
      call_site, {{"level", level}, {"span", span}, {"records", records}, {"follows_from", follows_from}});

  // The prelude, then the body: as a block of its own, or as a closure
  // called at once whose value is recorded (`ret`), matched for its error
  // (`err`) or both.
  static const Template kBlock(
      "#[allow(clippy::suspicious_else_formatting)] { #prelude "
      "#[warn(clippy::suspicious_else_formatting)] #body }");
  // With events the body runs as a closure, so that its `return` and `?` give the value the events
  // see. The closure is called through a function that takes `FnOnce`: rustc then infers it as
  // `FnOnce`, and a body may return a borrow taken through a captured `&mut` parameter, as the
  // function itself could.
  static const Template kClosureRecordingReturn(
      "#prelude #[allow(clippy::redundant_closure_call)] let x = " WENDLE_RUNTIME
      "::__call_once(move || #body); #ret; "
      "x");
  static const Template kClosureRecordingError(
      "#prelude #[allow(clippy::redundant_closure_call)] match " WENDLE_RUNTIME
      "::__call_once(move || #body) { "
      "#[allow(clippy::unit_arg)] Ok(x) => Ok(x), Err(e) => { #err; Err(e) } }");
  static const Template kClosureRecordingBoth(
      "#prelude #[allow(clippy::redundant_closure_call)] match " WENDLE_RUNTIME
      "::__call_once(move || #body) { "
      "#[allow(clippy::unit_arg)] Ok(x) => { #ret; Ok(x) }, Err(e) => { #err; Err(e) } }");
  if (args.err_event && args.ret_event)
    return kClosureRecordingBoth.expand(
        body.span, {{"prelude", prelude}, {"body", body.tokens}, {"ret", ret_event}, {"err", err_event}});
  if (args.err_event)
    return kClosureRecordingError.expand(body.span, {{"prelude", prelude}, {"body", body.tokens}, {"err", err_event}});
  if (args.ret_event)
    return kClosureRecordingReturn.expand(body.span, {{"prelude", prelude}, {"body", body.tokens}, {"ret", ret_event}});
  return kBlock.expand(body.span, {{"prelude", prelude}, {"body", body.tokens}});
}

}  // namespace wendle::expand
