// Errors as values.
//
// An `Error` holds one or more (message, start span, end span) entries, in the
// order they were raised; two errors combine by appending entries. `Result<T>`
// is a value or an error, and `WENDLE_TRY` unwraps one or returns its error.
// Messages are lower case, name tokens in backticks, and carry no final period.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "syntax/span.h"

namespace wendle::syntax {

struct ErrorEntry {
  std::string message;
  Span start;
  Span end;
};

// An error is one owning pointer to its entries, which live on the heap, off
// the common path: moving one copies the pointer, and a moved-from error
// holds none and needs no freeing, so passing errors on stays short at every
// call site. A moved-from error is only to be destroyed or assigned to.
class Error {
 public:
  Error(std::string message, Span start, Span end);
  Error(std::string message, Span span) : Error(std::move(message), span, span) {}
  Error(const Error& o);
  Error(Error&& o) noexcept : entries_(o.entries_) { o.entries_ = nullptr; }
  Error& operator=(const Error& o);
  Error& operator=(Error&& o) noexcept {
    std::swap(entries_, o.entries_);
    return *this;
  }
  ~Error() {
    if (entries_) destroy(entries_);
  }

  const std::vector<ErrorEntry>& entries() const { return *entries_; }
  const std::string& message() const { return entries_->front().message; }
  Span start() const { return entries_->front().start; }
  Span end() const { return entries_->front().end; }

  void combine(Error other);

 private:
  friend class ResultBase;
  Error() = default;  // no error: what a successful result holds
  static void destroy(std::vector<ErrorEntry>* entries) noexcept;

  std::vector<ErrorEntry>* entries_ = nullptr;
};

// The error half of every `Result`: whether there is one, and handing it on.
// Not a template, so that this code, which every parser runs after every
// call, is compiled once rather than once per value type.
class ResultBase {
 public:
  bool ok() const { return !error_.entries_; }
  explicit operator bool() const { return ok(); }
  Error& error() & { return error_; }
  Error&& error() && { return std::move(error_); }
  const Error& error() const& { return error_; }
  // The error, moved out; the result is left holding none.
  Error take_error() && { return std::move(error_); }

 protected:
  ResultBase() = default;
  explicit ResultBase(Error&& error) : error_(std::move(error)) {}

 private:
  Error error_;
};

// A value or an error. The value is held in place (nodes are held by
// pointer, so values are small); an error is held on the heap, off the
// common path.
template <class T>
class [[nodiscard]] Result : public ResultBase {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : ResultBase(std::move(error)) {}

  T& value() & { return value_; }
  T&& value() && { return std::move(value_); }
  const T& value() const& { return value_; }
  T& operator*() & { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
};

// A result that carries no value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace wendle::syntax

#define WENDLE_CONCAT_INNER(a, b) a##b
#define WENDLE_CONCAT(a, b) WENDLE_CONCAT_INNER(a, b)

// `WENDLE_TRY(auto x, parse_thing(c));` declares `x` from the value, or
// returns the error from the enclosing function.
#define WENDLE_TRY(decl, expr) WENDLE_TRY_IMPL(decl, expr, WENDLE_CONCAT(wendle_try_, __LINE__))
#define WENDLE_TRY_IMPL(decl, expr, tmp)        \
  auto tmp = (expr);                            \
  if (!tmp.ok()) return std::move(tmp).take_error(); \
  decl = std::move(tmp).value()

// `WENDLE_RETURN_IF_ERROR(parse_thing(c));` returns the error, dropping the value.
#define WENDLE_RETURN_IF_ERROR(expr) WENDLE_RETURN_IF_ERROR_IMPL(expr, WENDLE_CONCAT(wendle_chk_, __LINE__))
#define WENDLE_RETURN_IF_ERROR_IMPL(expr, tmp)    \
  do {                                            \
    auto tmp = (expr);                            \
    if (!tmp.ok()) return std::move(tmp).take_error(); \
  } while (0)
