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

class Error {
 public:
  Error(std::string message, Span start, Span end);
  Error(std::string message, Span span) : Error(std::move(message), span, span) {}
  // Out of line, like the constructor: every parser returns errors, and the
  // vector code inlined into each of them would be most of their size.
  Error(const Error& o);
  Error(Error&& o) noexcept;
  Error& operator=(const Error& o);
  Error& operator=(Error&& o) noexcept;
  ~Error();

  const std::vector<ErrorEntry>& entries() const { return entries_; }
  const std::string& message() const { return entries_.front().message; }
  Span start() const { return entries_.front().start; }
  Span end() const { return entries_.front().end; }

  void combine(Error other);

 private:
  std::vector<ErrorEntry> entries_;
};

// An error on the heap, owned: what a failed `Result` holds, and how
// `WENDLE_TRY` hands it on to the caller's result without copying it.
class ErrorBox {
 public:
  explicit ErrorBox(Error* error) : error_(error) {}
  ErrorBox(ErrorBox&& o) noexcept : error_(o.error_) { o.error_ = nullptr; }
  ErrorBox& operator=(ErrorBox&&) = delete;
  ~ErrorBox() {
    if (error_) free(error_);
  }
  Error* release() {
    Error* e = error_;
    error_ = nullptr;
    return e;
  }

  static Error* make(Error&& error);
  static void free(Error* error) noexcept;

 private:
  Error* error_;
};

// A value or an error. The value is held in place (nodes are held by
// pointer, so values are small); an error is held on the heap, off the
// common path.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(ErrorBox::make(std::move(error))) {}
  Result(ErrorBox&& error) : error_(error.release()) {}
  Result(Result&& o) noexcept : value_(std::move(o.value_)), error_(o.error_) { o.error_ = nullptr; }
  Result& operator=(Result&& o) noexcept {
    value_ = std::move(o.value_);
    std::swap(error_, o.error_);
    return *this;
  }
  ~Result() {
    if (error_) ErrorBox::free(error_);
  }

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  T& value() & { return value_; }
  T&& value() && { return std::move(value_); }
  const T& value() const& { return value_; }
  T& operator*() & { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  Error& error() & { return *error_; }
  Error&& error() && { return std::move(*error_); }
  const Error& error() const& { return *error_; }
  // The error, moved out with its box; the result is left holding none.
  ErrorBox take_error() && {
    Error* e = error_;
    error_ = nullptr;
    return ErrorBox(e);
  }

 private:
  T value_{};
  Error* error_ = nullptr;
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
