// Vectors, as propagator builtins take them: a list, or the fields of a tuple or record in the order of
// its features. A literal is the empty vector.
#pragma once

#include <iterator>
#include <span>

#include "terms/record.h"

// Neither a literal nor a list pair.
inline bool isProperTuple(TermWord word) { return qx_isProperRecord(word) && qx_isTuple(word); }

// The number of elements; -1 for a partial or cyclic list and for whatever is no vector.
int vectorSize(TermWord vector);

// for (TermWord element : VectorElements(vector)): each element of a checked vector, as qx_follow gives it.
class VectorElements {
 public:
  explicit VectorElements(TermWord vector);

  VectorElements begin() const { return *this; }
  std::default_sentinel_t end() const { return {}; }
  bool operator==(std::default_sentinel_t) const { return field_ == end_; }
  TermWord operator*() const { return qx_follow(qx_fieldTerm(field_)); }
  void operator++();

 private:
  void enterList(TermWord list);

  const TermWord* field_ = nullptr;
  const TermWord* end_ = nullptr;
  bool isList_ = false;
};

// These copy the elements and answer the end of the copy. For a term that is no vector they warn and
// answer null.
TermWord* QX_getQxTermVector(TermWord vector, TermWord* destination);
int* QX_getCIntVector(TermWord vector, int* destination);

// The next call of either function overwrites its own result.

// For each term: -1 when it is determined, else the index of the first term that is the same variable.
std::span<const int> findEqualVars(std::span<const TermWord> terms);
// For each term: its value when it is a small integer, else -1.
std::span<const int> intValueVector(std::span<const TermWord> terms);

inline bool isSameVariable(TermWord a, TermWord b) {
  a = qx_follow(a);
  return qx_isRef(a) && a == qx_follow(b);
}
