// A reference count that threads share: increments are relaxed, and the
// decrement orders every use by earlier holders before the last one frees.
//
// GCC and Clang get the compiler's atomic builtins on a plain word, which
// spares every unit that includes the token model the `<atomic>` header (a
// sizeable part of its compile time); other compilers get `std::atomic`.
#pragma once

#include <cstdint>
#if !defined(__GNUC__)
#include <atomic>
#endif

namespace wendle::syntax {

class RefCount {
 public:
  // One reference: the holder that made the object.
  RefCount() : n_(1) {}
  explicit RefCount(uint32_t n) : n_(n) {}
  RefCount(const RefCount&) = delete;
  RefCount& operator=(const RefCount&) = delete;

  void retain() const noexcept {
#if defined(__GNUC__)
    __atomic_fetch_add(&n_, 1, __ATOMIC_RELAXED);
#else
    n_.fetch_add(1, std::memory_order_relaxed);
#endif
  }
  // Drops one reference; true when it was the last.
  bool release() const noexcept {
#if defined(__GNUC__)
    return __atomic_fetch_sub(&n_, 1, __ATOMIC_ACQ_REL) == 1;
#else
    return n_.fetch_sub(1, std::memory_order_acq_rel) == 1;
#endif
  }

 private:
#if defined(__GNUC__)
  mutable uint32_t n_;
#else
  mutable std::atomic<uint32_t> n_;
#endif
};

}  // namespace wendle::syntax
