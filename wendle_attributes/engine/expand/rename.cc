/*
 * Reduces paths to comparable text and applies rename pairs to an expression, which lets span
 * construction point custom field values at the real bindings.
 */
#include "expand/rename.h"

namespace wendle::expand {

using namespace syntax;

std::string path_to_string(const Path& path) {
  std::string text;
  text.reserve(path.segments.size() * 5);
  for (size_t i = 0; i < path.segments.size(); ++i) {
    if (i) text += "::";
    text += path.segments.items[i].ident->text();
  }
  return text;
}

IdentAndTypesRenamer::~IdentAndTypesRenamer() = default;

void IdentAndTypesRenamer::visit_type(Type& node) {
  for (const auto& [text, replacement] : type_replacements) {
    auto* p = as<TypePath>(node);
    if (p && path_to_string(p->path) == text) *p = *replacement;
  }
}

void IdentAndTypesRenamer::visit_ident(Tok& ident) {
  // The loop does not stop at a match, so the pairs a to b and b to c turn `a` into `c`.
  for (const auto& [find, replacement] : ident_replacements)
    if (ident->text() == find->text()) ident = replacement;
}

}  // namespace wendle::expand
