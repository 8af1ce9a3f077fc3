/*
 * Words the error of a failed choice, listing the alternatives in the order they were tested.
 */
#include "attr/lookahead.h"

namespace wendle::attr {

std::string expected_message(std::span<const std::string_view> alternatives) {
  std::string out = "expected ";
  switch (alternatives.size()) {
    case 0:
      return out + "nothing";
    case 1:
      return out.append(alternatives[0]);
    case 2:
      return out.append(alternatives[0]).append(" or ").append(alternatives[1]);
    default:
      out += "one of: ";
      for (size_t i = 0; i < alternatives.size(); ++i) {
        if (i) out += ", ";
        out += alternatives[i];
      }
      return out;
  }
}

// `c_` is a reference, so the error lands where the caller's cursor stands now, not where the
// lookahead began.
syntax::Error Lookahead::error() const { return c_.error(expected_message(expected_)); }

}  // namespace wendle::attr
