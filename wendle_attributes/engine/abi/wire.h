// The buffer format's constants, written out from the one table `wire.def`
// (which the glue's constants are checked against): the magic, the version,
// buffer kinds, record tags, and the codes of delimiters, spacing and walks.
// The token model's delimiter and spacing enums hold these codes and the call
// site's span id is the wire's, so writing one is a cast; that is checked here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/span.h"
#include "syntax/token.h"

namespace wendle::abi {

#define WENDLE_WIRE_MAGIC(a, b, c, d) inline constexpr uint8_t kMagic[4] = {a, b, c, d};
#define WENDLE_WIRE_VERSION(v) inline constexpr uint16_t kVersion = v;
#include "abi/wire.def"

// What a buffer holds.
enum class Kind : uint8_t {
#define WENDLE_WIRE_KIND(name, value) name = value,
#include "abi/wire.def"
};

// The first byte of a tree's record.
enum class Tag : uint8_t {
#define WENDLE_WIRE_TAG(name, value) name = value,
#include "abi/wire.def"
};

// How a host writes a stream into a request: its trees with the groups among
// them opaque, or everything in it.
enum class Walk : uint8_t {
#define WENDLE_WIRE_WALK(name, value) name = value,
#include "abi/wire.def"
};

constexpr bool is_kind(uint8_t code) {
  switch (code) {
#define WENDLE_WIRE_KIND(name, value) case value:
#include "abi/wire.def"
    return true;
  }
  return false;
}

// Codes run from 0 to one less than these counts.
inline constexpr uint8_t kDelimiterCount = 0
#define WENDLE_WIRE_DELIMITER(name, value) +1
#include "abi/wire.def"
    ;
inline constexpr uint8_t kSpacingCount = 0
#define WENDLE_WIRE_SPACING(name, value) +1
#include "abi/wire.def"
    ;
inline constexpr uint8_t kWalkCount = 0
#define WENDLE_WIRE_WALK(name, value) +1
#include "abi/wire.def"
    ;

#define WENDLE_WIRE_DELIMITER(name, value)                                                             \
  static_assert(static_cast<uint8_t>(syntax::Delimiter::name) == (value) && (value) < kDelimiterCount, \
                "the token model's delimiter is not the wire's");
#define WENDLE_WIRE_SPACING(name, value)                                                           \
  static_assert(static_cast<uint8_t>(syntax::Spacing::name) == (value) && (value) < kSpacingCount, \
                "the token model's spacing is not the wire's");
#define WENDLE_WIRE_WALK(name, value) static_assert((value) < kWalkCount, "walk codes run from 0");
#define WENDLE_WIRE_CALL_SITE(value) \
  static_assert(syntax::Span::kCallSiteId == (value), "the call site's span id is not the wire's");
#include "abi/wire.def"

}  // namespace wendle::abi
