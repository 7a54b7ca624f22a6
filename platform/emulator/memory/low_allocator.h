// The non-moving allocator, for what a 32-bit word points to but the collector does not move: atoms,
// arities, builtins, code and its side records, global names. Blocks are 8-aligned and start as zeroes.
#pragma once

#include <cstddef>
#include <new>
#include <string_view>
#include <utility>

void* lowAlloc(size_t size);
void lowFree(void* block, size_t size);

// A zero-terminated copy.
const char* lowCopyText(std::string_view text);

template <class T, class... Arguments>
T* lowNew(Arguments&&... arguments) {
  return ::new (lowAlloc(sizeof(T))) T{std::forward<Arguments>(arguments)...};
}

template <class T>
void lowDelete(T* object) {
  object->~T();
  lowFree(object, sizeof(T));
}
