// The runtime crate as the generated code names it.
//
// Every path into the runtime that a template writes starts with
// `WENDLE_RUNTIME`, joined to the rest of the template text as adjacent
// string literals, so the path is spelled here alone and costs nothing at
// expansion time. It starts at the crate root (`::`), so no item of the
// user's named `wendle` can stand in for it.
#pragma once

#define WENDLE_RUNTIME "::wendle"
