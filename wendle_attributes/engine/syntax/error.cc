/*
 * Manages the heap-held entries behind an error: deep copies, freeing and appending.
 */
#include "syntax/error.h"

namespace wendle::syntax {

Error::Error(std::string message, Span start, Span end)
    : entries_(new std::vector<ErrorEntry>{{std::move(message), start, end}}) {}
Error::Error(const Error& o) : entries_(o.entries_ ? new std::vector<ErrorEntry>(*o.entries_) : nullptr) {}
Error& Error::operator=(const Error& o) {
  // If copying throws, this error is unchanged; otherwise `copy` frees the old entries.
  Error copy(o);
  std::swap(entries_, copy.entries_);
  return *this;
}
void Error::destroy(std::vector<ErrorEntry>* entries) noexcept { delete entries; }

void Error::combine(Error other) {
  // Both errors must still hold entries, since a moved-from one has a null pointer.
  for (auto& e : *other.entries_) entries_->push_back(std::move(e));
}

}  // namespace wendle::syntax
