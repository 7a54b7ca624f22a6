// Counted runs of terms on the heap: environments, saved registers and argument lists. A vector is the
// address of its first element, with the count in the word before it; null is the empty vector. An element
// may be 0.
#pragma once

#include <algorithm>
#include <span>

#include "terms/tagged.h"

constexpr size_t vectorBytes(size_t size) { return (size + 1) * sizeof(TermWord); }

// Vectors are short, so a plain loop beats the library call that the compiler would make of it.
[[gnu::always_inline]] inline void qx_copyFewTerms(const TermWord* source, TermWord* destination,
                                                   size_t count) {
  for (size_t index = 0; index < count; ++index) {
    destination[index] = source[index];
    asm("");
  }
}

// The elements are left unset.
inline TermWord* qx_allocVector(uint32_t size) {
  auto* block = static_cast<TermWord*>(qx_freeListAlloc(vectorBytes(size)));
  *block = size;
  return block + 1;
}

inline TermWord* qx_makeVector(std::span<const TermWord> elements) {
  if (elements.empty()) return nullptr;
  TermWord* vector = qx_allocVector(elements.size());
  for (size_t index = 0; index < elements.size(); ++index) vector[index] = qx_fieldTerm(&elements[index]);
  return vector;
}

inline uint32_t qx_vectorSize(const TermWord* vector) { return vector ? vector[-1] : 0; }
inline std::span<TermWord> qx_vectorElements(TermWord* vector) { return {vector, qx_vectorSize(vector)}; }

inline void qx_freeVector(TermWord* vector) {
  if (vector) qx_freeListFree(vector - 1, vectorBytes(vector[-1]));
}
