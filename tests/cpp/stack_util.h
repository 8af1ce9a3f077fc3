// Runs code on a thread with a stack of a chosen size and measures how much
// of it the code used: the stack is painted with a pattern first, and after
// the run the lowest byte that no longer holds it marks the deepest frame. A
// guard page below the stack turns an overflow into a crash of the test
// rather than a write into other memory.
#pragma once

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace wendle::testing {

// Sanitizers put red zones around stack objects: frames grow several times.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kStackScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr size_t kStackScale = 4;
#else
inline constexpr size_t kStackScale = 1;
#endif
#else
inline constexpr size_t kStackScale = 1;
#endif

// Runs `f` on a new thread with `bytes` of stack; returns the bytes it used.
inline size_t run_with_stack(size_t bytes, const std::function<void()>& f) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  bytes = (bytes + page - 1) / page * page;
  void* base = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
  auto* guard = static_cast<uint8_t*>(base);
  uint8_t* stack = guard + page;
  mprotect(guard, page, PROT_NONE);
  constexpr uint8_t kPaint = 0xA5;
  std::memset(stack, kPaint, bytes);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, bytes);
  struct Call {
    const std::function<void()>* f;
  } call{&f};
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        (*static_cast<Call*>(p)->f)();
        return nullptr;
      },
      &call);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    munmap(base, bytes + page);
    throw std::runtime_error("pthread_create failed");
  }
  pthread_join(thread, nullptr);
  size_t untouched = 0;
  while (untouched < bytes && stack[untouched] == kPaint) ++untouched;
  munmap(base, bytes + page);
  return bytes - untouched;
}

}  // namespace wendle::testing
