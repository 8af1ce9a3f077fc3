// The engine's C entry points, the only symbols the host calls.
//
// Each takes a request buffer (see buffer.h) and hands back a response buffer
// that the caller frees with `wendle_free`. They never throw, abort or read
// past `in_len`: a malformed request, an engine failure or an exception all
// become an error response. The return value is 0 when `*out` holds a
// response, and nonzero only when not even an error response could be made
// (no memory, or null output pointers); `*out` is then null.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define WENDLE_NOEXCEPT noexcept
extern "C" {
#else
#define WENDLE_NOEXCEPT
#endif

// The buffer format version that requests must carry.
uint32_t wendle_abi_version(void) WENDLE_NOEXCEPT;

// Runs `#[instrument(args)]` on the item of the request. The response is the
// output, or a need response naming the opaque groups whose contents the host
// must append before calling again with the grown request.
int32_t wendle_expand(const uint8_t* in, size_t in_len, uint8_t** out, size_t* out_len) WENDLE_NOEXCEPT;

// How `wendle_roundtrip` encodes the decoded item stream back.
enum {
  WENDLE_ROUNDTRIP_FULL = 0,     // every tree as a full record, rebuilt by the host
  WENDLE_ROUNDTRIP_REFS = 1,     // every tree as a reference to the input tree
  WENDLE_ROUNDTRIP_STREAMS = 2,  // top-level groups as new groups around their input
                                 // contents, other top-level trees as full records
};

// Decodes the request and encodes its item stream back as a response, as
// `mode` says; a host that rebuilds the response must get its input back.
int32_t wendle_roundtrip(const uint8_t* in, size_t in_len, uint32_t mode, uint8_t** out,
                         size_t* out_len) WENDLE_NOEXCEPT;

// The stack a call may use at the deepest nesting the engine accepts.
size_t wendle_stack_bytes(void) WENDLE_NOEXCEPT;

void wendle_free(uint8_t* buf, size_t len) WENDLE_NOEXCEPT;

#ifdef __cplusplus
}
#endif
