#include "expand/body.h"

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

// `::wendle::event!(...)` recording `error = e` or `return = x`.
TokenStream gen_event(const TokenStream& target, const attr::Level& level, bool is_error, char marker) {
  static const Template kError("::wendle::event!(target: #target, #level, error = #marker e)");
  static const Template kReturn("::wendle::event!(target: #target, #level, return = #marker x)");
  const Template& t = is_error ? kError : kReturn;
  return t.expand(Span::call_site(), {{"target", target},
                                      {"level", level.to_tokens()},
                                      {"marker", TokenTree::punct(marker, Spacing::Alone, Span::call_site())}});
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

TokenStream gen_block(Arena& arena, const Body& body, const Punctuated<FnArg>& params, bool is_async,
                      attr::InstrumentArgs& args, std::string_view fn_name, const TypePath* self_type) {
  TokenStream span_name = gen_span_name(args, fn_name);
  attr::Level ret_default = args.span_level();
  TokenStream level = ret_default.to_tokens();
  TokenStream follows_from = gen_follows_from(arena, args);
  TokenStream records;
  TokenStream span = gen_span(arena, params, self_type, args, ret_default, span_name, records);
  TokenStream target = args.target_tokens();

  TokenStream err_event, ret_event;
  if (args.err_event)
    err_event = gen_event(target, args.err_event->level_or(attr::Level::named(attr::Level::Kind::Error)), true,
                          marker_for(args.err_event->mode, '%'));
  if (args.ret_event)
    ret_event = gen_event(target, args.ret_event->level_or(ret_default), false, marker_for(args.ret_event->mode, '?'));

  const Span call_site = Span::call_site();
  if (is_async) {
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
    const Template& f = args.err_event ? (args.ret_event ? kFutureRecordingBoth : kFutureRecordingError)
                                       : (args.ret_event ? kFutureRecordingReturn : kFuture);
    TokenStream future = f.expand(body.span, {{"body", body.tokens}, {"ret", ret_event}, {"err", err_event}});
    static const Template kAsync(
        "let __wendle_attr_span = #span; #records let __wendle_instrument_future = #future; "
        "if !__wendle_attr_span.is_disabled() { #follows_from "
        "::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await } "
        "else { __wendle_instrument_future.await }");
    return kAsync.expand(call_site,
                         {{"span", span}, {"records", records}, {"future", future}, {"follows_from", follows_from}});
  }

  static const Template kPrelude(
      "let __wendle_attr_span; let __wendle_attr_guard; "
      "if ::wendle::level_enabled!(#level) || ::wendle::if_log_enabled!(#level, { true } else { false }) { "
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
      "#prelude #[allow(clippy::redundant_closure_call)] let x = ::wendle::__call_once(move || #body); #ret; "
      "x");
  static const Template kClosureRecordingError(
      "#prelude #[allow(clippy::redundant_closure_call)] match ::wendle::__call_once(move || #body) { "
      "#[allow(clippy::unit_arg)] Ok(x) => Ok(x), Err(e) => { #err; Err(e) } }");
  static const Template kClosureRecordingBoth(
      "#prelude #[allow(clippy::redundant_closure_call)] match ::wendle::__call_once(move || #body) { "
      "#[allow(clippy::unit_arg)] Ok(x) => { #ret; Ok(x) }, Err(e) => { #err; Err(e) } }");
  const Template& s = args.err_event ? (args.ret_event ? kClosureRecordingBoth : kClosureRecordingError)
                                     : (args.ret_event ? kClosureRecordingReturn : kBlock);
  return s.expand(body.span, {{"prelude", prelude}, {"body", body.tokens}, {"ret", ret_event}, {"err", err_event}});
}

}  // namespace wendle::expand
