// The engine called through its C entry as the macro's glue calls it: the
// request written with groups opaque (or with everything in it), a section
// appended for each group the engine asks for, round after round, and the
// answer decoded against the trees sent. Tests compare the two walks.
#pragma once

#include <optional>
#include <string>

#include "abi/buffer.h"
#include "syntax/token.h"
#include "tools/support/codec.h"

namespace wendle::tools {

struct HostCall {
  syntax::TokenStream tokens;
  // The engine's error, or what went wrong in the exchange itself.
  std::optional<std::string> error;
  int rounds = 0;
};

// At most this many calls per expansion, as in the glue.
inline constexpr int kMaxRounds = 8;

// Expands `item` with `args` through `wendle_expand`, the streams first
// written as `walk` says.
HostCall call_engine(const syntax::TokenStream& args, const syntax::TokenStream& item, abi::Walk walk);

}  // namespace wendle::tools
