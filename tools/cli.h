// The modes of `wendle-expand`. Each mode takes the arguments after its flag
// and returns the process exit code: 0 success, 1 a check failed, 2 a file
// could not be read or lexed (message on stderr).
#pragma once

#include <string>
#include <vector>

#include "syntax/lexer.h"

namespace wendle::cli {

using Args = std::vector<std::string>;

int run_tokens(const Args& args);       // --tokens FILE.rs
int run_roundtrip(const Args& args);    // --roundtrip FILE.rs
int run_check_parse(const Args& args);  // --check-parse FILE...
int run_annotate(const Args& args);     // --annotate [--blocks] ATTR FILE.rs
int run_expand(const Args& args);       // [--item] [--args 'TOKENS'] [--spans] FILE.rs
int run_args(const Args& args);         // --args 'TOKENS' (no file): print the argument record
int run_args_file(const Args& args);    // --args-file FILE

// Reads a whole file; false (with a message on stderr) when it cannot.
bool read_file(const std::string& path, std::string& out);

// Lexes `text` (read from `path`) into `out`, its spans recorded in `map`;
// false, with `path:line:col: message` on stderr, on a lexing error.
bool lex_source(const std::string& path, const std::string& text, syntax::SourceMap& map, syntax::TokenStream& out);
// Reads and lexes a file in one step.
bool read_and_lex(const std::string& path, syntax::SourceMap& map, syntax::TokenStream& out);

}  // namespace wendle::cli
