// The generic `keyword = value` forms: `StrArg` (`name = ...`,
// `target = ...`), whose value is a string literal or an identifier, and
// `ExprArg` (`parent = ...`, `follows_from = ...`), whose value is an
// expression ending before a top-level `,`.
#pragma once

#include "attr/args.h"
#include "attr/kw.h"
#include "syntax/cursor.h"

namespace wendle::attr {

// STRING | IDENT. The string-literal attempt consumes any literal (also
// `true`, `false` and a negative number) but succeeds only on a plain or raw
// string; the identifier is then sought where the attempt left off. Either
// may stand in an invisible group (a macro fragment), which is looked
// through; the token kept is the literal or identifier inside. The value is
// a new node of the cursor's arena.
Result<LitStrOrIdent*> parse_lit_str_or_ident(syntax::Cursor& c);
// KEYWORD = ( STRING | IDENT )
Result<LitStrOrIdent*> parse_str_arg(const kw::Keyword& k, syntax::Cursor& c);
// KEYWORD = EXPR
Result<Expr*> parse_expr_arg(const kw::Keyword& k, syntax::Cursor& c);

}  // namespace wendle::attr
