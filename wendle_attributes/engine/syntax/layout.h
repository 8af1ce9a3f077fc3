// Lays out a token stream as readable Rust source: one statement or item a
// line, brace groups indented, spaces only where tokens need them or reading
// gains. The text lexes back to the same tokens and spacing. With a span
// formatter, every token is followed by its span in a comment.
#pragma once

#include <functional>
#include <string>

#include "syntax/token.h"

namespace wendle::syntax {

using SpanFormatter = std::function<std::string(Span)>;

std::string layout(const TokenStream& tokens, const SpanFormatter& spans = nullptr);

}  // namespace wendle::syntax
