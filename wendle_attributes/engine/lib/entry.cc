#include "lib/entry.h"

namespace wendle::lib {

// The expansion is being built; until then the item passes through unchanged.
syntax::TokenStream instrument(const syntax::TokenStream&, const syntax::TokenStream& item) { return item; }

}  // namespace wendle::lib
