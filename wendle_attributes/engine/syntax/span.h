// Spans as small values.
//
// A span is the call site, one input span id, or a joined pair of two input
// span ids (`lo` names where the pair starts, `hi` where it ends). Input span
// ids index a table that the host side keeps: the glue's `Vec<Span>` inside
// the compiler, the lexer's table of source positions in the CLI. The engine
// never looks inside an id; it only copies, compares and joins them.
#pragma once

#include <cstdint>

namespace wendle::syntax {

struct Span {
  static constexpr uint32_t kCallSiteId = 0xFFFFFFFFu;

  uint32_t lo = kCallSiteId;
  uint32_t hi = kCallSiteId;

  static constexpr Span call_site() { return {}; }
  static constexpr Span input(uint32_t id) { return {id, id}; }

  constexpr bool is_call_site() const { return lo == kCallSiteId; }
  constexpr bool is_joined() const { return lo != hi; }
  // The span where this one starts or ends, as a single (unjoined) span.
  constexpr Span first() const { return {lo, lo}; }
  constexpr Span last() const { return {hi, hi}; }

  friend constexpr bool operator==(Span, Span) = default;
};
static_assert(sizeof(Span) == 8);

// `a` joined with `b`: from where `a` starts to where `b` ends. The call site
// cannot be joined with anything; then the result is `a`, the span a host that
// cannot join spans would use.
constexpr Span join(Span a, Span b) {
  if (a.is_call_site() || b.is_call_site()) return a;
  return {a.lo, b.hi};
}

}  // namespace wendle::syntax
