#include "syntax/arena.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace wendle::syntax {
namespace {

// An element whose size is not a power of two and whose alignment is wider
// than a pointer's.
struct alignas(16) Wide {
  uint32_t value;
  char pad[20];
};

// Builders keep their elements in order across every growth, and the arena's
// copy holds exactly those, at the elements' alignment.
TEST(SliceBuilder, KeepsItsElementsAcrossGrowth) {
  for (uint32_t n : {0u, 1u, 4u, 5u, 9u, 200u}) {
    SCOPED_TRACE(n);
    Arena arena;
    SliceBuilder<uint32_t> small;
    SliceBuilder<Wide> wide;
    for (uint32_t i = 0; i < n; ++i) {
      small.push_back(i);
      wide.push_back(Wide{i * 3, {}});
    }
    arena.make<char>();
    Slice<uint32_t> a = arena.slice(small);
    Slice<Wide> b = arena.slice(wide);
    ASSERT_EQ(a.size(), n);
    ASSERT_EQ(b.size(), n);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.ptr) % alignof(Wide), 0u);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(a[i], i);
      EXPECT_EQ(b[i].value, i * 3);
    }
  }
}

// Pushing an element of the list itself while the list grows copies the
// value before the elements move.
TEST(SliceBuilder, PushOfItsOwnElementSurvivesGrowth) {
  SliceBuilder<uint32_t> list;
  for (uint32_t i = 0; i < 4; ++i) list.push_back(i + 10);
  list.push_back(list.front());
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.back(), 10u);
}

}  // namespace
}  // namespace wendle::syntax
