// The arena of one expansion: the memory every syntax node of that expansion
// lives in.
//
// Nodes are trivially destructible and are never freed one by one: the arena
// releases all of them at once when it goes out of scope, at the end of the
// expansion. Lists are `Slice`s of arena memory. Besides nodes the arena keeps
// the few things that need a destructor and must live as long as the tree:
// tokens made while parsing or rewriting (a field access cut from a float
// literal, a renamed identifier) and the token streams a tree was parsed
// from, so that every token handle in a node stays valid while the arena
// lives. An arena is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "syntax/token.h"

namespace wendle::syntax {

// A counted run of `T` in arena memory (or in a token stream's storage, for
// `Slice<const TokenTree>`). Copying a slice copies the pointer.
template <class T>
struct Slice {
  T* ptr = nullptr;
  uint32_t count = 0;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](size_t i) const { return ptr[i]; }
  T* begin() const { return ptr; }
  T* end() const { return ptr + count; }
  T& front() const { return ptr[0]; }
  T& back() const { return ptr[count - 1]; }
};

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // A value-initialised node (null children, empty lists, unset tokens); a
  // node of a sum type gets its kind.
  template <class T>
  T* make() {
    static_assert(std::is_trivially_destructible_v<T>, "arena nodes are trivially destructible");
    T* node = new (allocate(sizeof(T), alignof(T))) T{};
    if constexpr (requires { T::kKind; }) node->kind = T::kKind;
    return node;
  }
  // A shallow copy of `node`: children are shared, not copied.
  template <class T>
  T* copy(const T& node) {
    static_assert(std::is_trivially_copyable_v<T>, "arena nodes are trivially copyable");
    return new (allocate(sizeof(T), alignof(T))) T(node);
  }
  // `n` elements copied from `data` into arena memory.
  template <class T>
  Slice<T> slice(const T* data, size_t n) {
    static_assert(std::is_trivially_copyable_v<T>, "arena lists hold trivially copyable elements");
    if (n == 0) return {};
    T* p = static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
    std::memcpy(static_cast<void*>(p), data, sizeof(T) * n);
    return {p, static_cast<uint32_t>(n)};
  }
  // Any container with `data()` and `size()` (a `std::vector` being built).
  template <class C>
  auto slice(const C& c) -> Slice<std::remove_const_t<std::remove_reference_t<decltype(*c.data())>>> {
    return slice(c.data(), c.size());
  }
  // `a` followed by `b` (attributes gathered in two places); either one
  // itself when the other is empty.
  template <class T>
  Slice<T> concat(Slice<T> a, Slice<T> b) {
    static_assert(std::is_trivially_copyable_v<T>, "arena lists hold trivially copyable elements");
    if (b.empty()) return a;
    if (a.empty()) return b;
    T* p = static_cast<T*>(allocate(sizeof(T) * (a.size() + b.size()), alignof(T)));
    std::memcpy(static_cast<void*>(p), a.ptr, sizeof(T) * a.size());
    std::memcpy(static_cast<void*>(p + a.size()), b.ptr, sizeof(T) * b.size());
    return {p, a.count + b.count};
  }

  // A token that lives as long as the arena.
  const TokenTree& token(TokenTree tree);
  // `n` tokens in a row, copied from `trees` (the characters of an operator).
  const TokenTree* tokens(const TokenTree* trees, size_t n);
  // Keeps `stream` alive as long as the arena; the returned stream is the
  // arena's copy of the handle.
  const TokenStream& keep(const TokenStream& stream);

  // Bytes handed out so far, for the benchmarks' memory figures.
  size_t bytes_used() const { return used_; }

 private:
  // Out of line: nodes are made at hundreds of places, and even the bump of
  // a pointer inlined at each adds up; a call costs little next to the parse.
  void* allocate(size_t size, size_t align);
  void* allocate_slow(size_t size, size_t align);

  struct Chunk;
  // What needs a destructor: a run of tokens or one stream handle.
  struct Owned {
    Owned* next;
    TokenTree* trees;  // `count` trees, or null for a stream
    TokenStream* stream;
    size_t count;
  };

  Chunk* chunks_ = nullptr;
  char* next_ = nullptr;
  char* limit_ = nullptr;
  size_t chunk_size_ = 0;
  size_t used_ = 0;
  Owned* owned_ = nullptr;
};

// The untyped part of `SliceBuilder`: a buffer on the heap and how it grows,
// one piece of code for every element type.
class SliceBuilderBase {
 public:
  SliceBuilderBase(const SliceBuilderBase&) = delete;
  SliceBuilderBase& operator=(const SliceBuilderBase&) = delete;

 protected:
  SliceBuilderBase() = default;
  ~SliceBuilderBase() { ::operator delete(data_); }
  // Room for one more element of `size` bytes: a buffer twice as large (four
  // elements at first) with the elements copied over.
  void grow(size_t size);

  void* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// A list of trivially copyable elements being read, for a `Slice`: pushed
// into a buffer of its own, then copied into the arena in one piece
// (`arena.slice(builder)`). In place of a `std::vector`, whose code would be
// compiled once per element type.
template <class T>
class SliceBuilder : SliceBuilderBase {
  static_assert(std::is_trivially_copyable_v<T>, "arena lists hold trivially copyable elements");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  SliceBuilder() = default;

  // By value: `v` may be an element of this list, which growing moves.
  void push_back(T v) {
    if (size_ == capacity_) grow(sizeof(T));
    new (data() + size_++) T(v);
  }
  // A value-initialised element (an unset token) appended, to assign into.
  T& emplace_back() {
    push_back(T{});
    return back();
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() const { return static_cast<T*>(data_); }
  T& operator[](size_t i) const { return data()[i]; }
  T& front() const { return data()[0]; }
  T& back() const { return data()[size_ - 1]; }
  T* begin() const { return data(); }
  T* end() const { return data() + size_; }
};

}  // namespace wendle::syntax
