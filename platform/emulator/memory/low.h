// The 4-byte pointer into the arena. This file is the only place where an address becomes a word.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

// Tagging shifts an address left by two bits, so everything that a word points to lies below this.
inline constexpr uintptr_t ArenaEnd = uintptr_t{1} << 30;

inline bool inArena(const void* address) { return reinterpret_cast<uintptr_t>(address) < ArenaEnd; }

template <class T>
class Low {
 public:
  Low() = default;
  constexpr Low(std::nullptr_t) : word_(0) {}
  Low(T* pointer) : word_(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer))) {
    assert(inArena(pointer));
  }

  static Low fromWord(uint32_t word) {
    Low low;
    low.word_ = word;
    return low;
  }

  uint32_t word() const { return word_; }
  T* get() const { return reinterpret_cast<T*>(uintptr_t{word_}); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }

 private:
  uint32_t word_;
};

// For words that hold a pointer only sometimes: code operands, frames and tagged fields.
template <class T>
uint32_t toWord(T* pointer) {
  return Low<T>(pointer).word();
}

template <class T>
uint32_t toWord(Low<T> pointer) {
  return pointer.word();
}

template <class T>
T* fromWord(uint32_t word) {
  return Low<T>::fromWord(word).get();
}
