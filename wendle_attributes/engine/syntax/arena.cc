/*
 * Serves memory by moving a pointer through the newest heap chunk, and links in another chunk when
 * a request does not fit. Chunks stay allocated until the destructor runs. Tokens and streams kept
 * here also get an `Owned` record, itself stored in a chunk, so the destructor must walk those
 * records before it frees the chunks.
 */
#include "syntax/arena.h"

#include <cstddef>
#include <cstring>

namespace wendle::syntax {

struct Arena::Chunk {
  Chunk* next;
  size_t size;
  // `size` bytes follow, aligned for any node.
  alignas(std::max_align_t) char bytes[1];
};

namespace {
constexpr size_t kFirstChunk = 1024;
constexpr size_t kMaxChunk = 1024 * 1024;
}  // namespace

void* Arena::allocate(size_t size, size_t align) {
  // Rounds up to a multiple of `align`, which must be a power of two: 0x1005 with 8 becomes
  // 0x1008.
  uintptr_t p = (reinterpret_cast<uintptr_t>(next_) + align - 1) & ~(uintptr_t(align) - 1);
  if (next_ && p + size <= reinterpret_cast<uintptr_t>(limit_)) {
    next_ = reinterpret_cast<char*>(p + size);
    used_ += size;
    return reinterpret_cast<void*>(p);
  }
  return allocate_slow(size, align);
}

void* Arena::allocate_slow(size_t size, size_t align) {
  // Sizes run 1024, 2048, 4096 and so on up to 1 MiB; an oversized request gets a chunk to fit and
  // leaves this progression alone.
  chunk_size_ = chunk_size_ ? (chunk_size_ < kMaxChunk ? chunk_size_ * 2 : kMaxChunk) : kFirstChunk;
  size_t want = chunk_size_;
  // The extra `align` bytes cover any padding, so the retry below is sure to fit.
  if (want < size + align) want = size + align;
  // Through `operator new`, as every other allocation of the engine, so that
  // the benchmarks' heap counts see the arena.
  Chunk* chunk = static_cast<Chunk*>(::operator new(offsetof(Chunk, bytes) + want));
  chunk->next = chunks_;
  chunk->size = want;
  chunks_ = chunk;
  next_ = chunk->bytes;
  limit_ = chunk->bytes + want;
  return allocate(size, align);
}

Arena::~Arena() {
  for (Owned* o = owned_; o; o = o->next) {
    if (o->trees)
      for (size_t i = 0; i < o->count; ++i) o->trees[i].~TokenTree();
    else
      o->stream->~TokenStream();
  }
  for (Chunk* c = chunks_; c;) {
    // Read first, because the link lives in the chunk about to be freed.
    Chunk* next = c->next;
    ::operator delete(c);
    c = next;
  }
}

void SliceBuilderBase::grow(size_t size) {
  uint32_t capacity = capacity_ ? capacity_ * 2 : 4;
  void* data = ::operator new(size * capacity);
  if (size_) std::memcpy(data, data_, size * size_);
  ::operator delete(data_);
  data_ = data;
  capacity_ = capacity;
}

const TokenTree* Arena::tokens(const TokenTree* trees, size_t n) {
  auto* owned = static_cast<Owned*>(allocate(sizeof(Owned), alignof(Owned)));
  auto* p = static_cast<TokenTree*>(allocate(sizeof(TokenTree) * n, alignof(TokenTree)));
  for (size_t i = 0; i < n; ++i) new (&p[i]) TokenTree(trees[i]);
  *owned = Owned{owned_, p, nullptr, n};
  owned_ = owned;
  return p;
}

const TokenTree& Arena::token(TokenTree tree) { return *tokens(&tree, 1); }

const TokenStream& Arena::keep(const TokenStream& stream) {
  auto* owned = static_cast<Owned*>(allocate(sizeof(Owned), alignof(Owned)));
  auto* s = new (allocate(sizeof(TokenStream), alignof(TokenStream))) TokenStream(stream);
  *owned = Owned{owned_, nullptr, s, 0};
  // With `trees` null, the destructor takes the stream branch for this record.
  owned_ = owned;
  return *s;
}

}  // namespace wendle::syntax
