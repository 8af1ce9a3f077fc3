#include "syntax/error.h"

namespace wendle::syntax {

Error::Error(std::string message, Span start, Span end) { entries_.push_back({std::move(message), start, end}); }
Error::Error(const Error& o) = default;
Error::Error(Error&& o) noexcept = default;
Error& Error::operator=(const Error& o) = default;
Error& Error::operator=(Error&& o) noexcept = default;
Error::~Error() = default;

void Error::combine(Error other) {
  for (auto& e : other.entries_) entries_.push_back(std::move(e));
}

Error* ErrorBox::make(Error&& error) { return new Error(std::move(error)); }
void ErrorBox::free(Error* error) noexcept { delete error; }

}  // namespace wendle::syntax
