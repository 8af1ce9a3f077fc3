// Lays out a token stream as readable Rust source: one statement or item a
// line, brace groups indented, spaces only where tokens need them or reading
// gains. The text lexes back to the same tokens and spacing. With a source
// map, every token is followed by its span, as the map formats it, in a
// comment.
//
// Used by the CLI, the tests and the fuzz targets; not part of the engine.
#pragma once

#include <string>

#include "syntax/token.h"

namespace wendle::syntax {
class SourceMap;
}  // namespace wendle::syntax

namespace wendle::tools {

std::string layout(const syntax::TokenStream& tokens, const syntax::SourceMap* spans = nullptr);

}  // namespace wendle::tools
