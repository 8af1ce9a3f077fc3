// Path text and identifier renaming.
//
// `path_to_string` gives a path's segments joined by `::` (no leading `::`,
// no generic arguments, no qualified self), the text by which paths are
// compared. `IdentAndTypesRenamer` rewrites an expression in place: a type
// whose path text equals a key becomes a shallow copy of its replacement
// (without walking into types), and an identifier whose text equals a key
// becomes a handle to its replacement, span included. Pairs apply in order,
// each to the node as the pairs before it left it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "syntax/tree.h"
#include "syntax/visit.h"

namespace wendle::expand {

std::string path_to_string(const syntax::Path& path);

class IdentAndTypesRenamer : public syntax::VisitMut {
 public:
  std::vector<std::pair<std::string, const syntax::TypePath*>> type_replacements;
  std::vector<std::pair<syntax::Tok, syntax::Tok>> ident_replacements;

  // Out of line, with the visitor's other members: an implicit one would be
  // compiled into every unit that makes a renamer.
  ~IdentAndTypesRenamer() override;
  void visit_type(syntax::Type& node) override;
  void visit_ident(syntax::Tok& ident) override;
};

}  // namespace wendle::expand
