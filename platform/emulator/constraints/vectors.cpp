/*
 * Measures, walks and copies vectors, and examines arrays of terms for repeated variables and
 * small integers. Check a vector with vectorSize before walking it: the iteration ends silently at
 * the tail of a partial list and never ends on a cyclic one. The two functions on arrays answer
 * spans over static storage.
 */
#include "constraints/vectors.h"

#include <climits>
#include <vector>

#include "support/diagnostics.h"
#include "terms/list.h"
#include "terms/number.h"

namespace {

// The destination must have room for every element, as nothing here limits the copying.
template <class Element, class Convert>
Element* copyElements(const char* caller, TermWord vector, Element* destination, Convert convert) {
  if (!qx_isRecord(qx_deref(vector))) {
    QX_warning("%s: Unexpected term, expected vector.", caller);
    return nullptr;
  }
  for (const TermWord element : VectorElements(vector)) *destination++ = convert(element);
  return destination;
}

}  // namespace

int vectorSize(TermWord vector) {
  vector = qx_deref(vector);
  // A literal is a record of width 0, which makes it the empty vector.
  if (!qx_isPair(vector)) return qx_isRecord(vector) ? static_cast<int>(RecordView(vector).width()) : -1;
  const ListShape shape = qx_checkList(vector);
  return shape.isProper() ? shape.length : -1;
}

VectorElements::VectorElements(TermWord vector) {
  vector = qx_deref(vector);
  if (qx_isProperRecord(vector)) {
    field_ = qx_record(vector)->fields();
    end_ = field_ + qx_record(vector)->width();
  } else {
    isList_ = true;
    enterList(vector);
  }
}

void VectorElements::operator++() {
  ++field_;  // In a list, that is from the head to the tail.
  if (isList_) enterList(qx_deref(*field_));
}

// Null equals the end_ of a list, so anything but a pair ends the iteration.
void VectorElements::enterList(TermWord list) { field_ = qx_isPair(list) ? &qx_pair(list)->head : nullptr; }

TermWord* QX_getQxTermVector(TermWord vector, TermWord* destination) {
  return copyElements(__func__, vector, destination, [](TermWord element) { return element; });
}

int* QX_getCIntVector(TermWord vector, int* destination) {
  return copyElements(__func__, vector, destination, [](TermWord element) {
    // Integers beyond the range of int become its nearest bound.
    return static_cast<int>(qx_clampInt(element, INT_MIN, INT_MAX));
  });
}

// One pass suffices, because each variable's cell holds the index of its first occurrence meanwhile.
std::span<const int> findEqualVars(std::span<const TermWord> terms) {
  struct MarkedCell {
    TermWord* cell;
    TermWord content;
  };
  constexpr int IndexShift = 4;
  static std::vector<int> firstIndices;
  static std::vector<MarkedCell> marked;

  firstIndices.clear();
  for (const TermWord term : terms) {
    TermWord* cell = nullptr;
    const TermWord content = qx_deref(term, cell);
    // A cell that is already marked keeps its first index and is not saved again. The terms X 3 Y
    // X give 0 -1 2 0.
    if (qx_isVarWord(content) && !qx_hasTag(content, TagGcMark)) {
      marked.push_back({cell, content});
      *cell = static_cast<TermWord>(firstIndices.size()) << IndexShift | TagGcMark;
    }
    firstIndices.push_back(qx_isValue(content) ? -1 : static_cast<int>(*cell >> IndexShift));
  }
  // Until this loop has run, the variables are unreadable for all other code.
  for (const auto& [cell, content] : marked) *cell = content;
  marked.clear();
  return firstIndices;
}

std::span<const int> intValueVector(std::span<const TermWord> terms) {
  static std::vector<int> values;
  values.clear();
  for (TermWord term : terms) {
    term = qx_deref(term);
    // An element that is itself -1 looks the same as one that is no small integer.
    values.push_back(qx_isSmallInt(term) ? qx_smallIntValue(term) : -1);
  }
  return values;
}
