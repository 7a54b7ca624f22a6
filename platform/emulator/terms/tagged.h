// The term word: every value and every unbound variable in 32 bits.
//
// An unbound variable is a cell, not a value. Its cell holds a *variable word*, and the term that denotes it
// is a *reference* to that cell. The cell may be a field of a record or a pair, hence the field rule: read
// fields with qx_fieldTerm, and never copy a variable word. Registers, C++ locals and roots hold values and
// references only.
//
// The tests and accessors here take dereferenced words.
#pragma once

#include <cstdint>

#include "include/qx_types.h"
#include "memory/heap.h"

enum Tag : uint32_t {
  TagRef = 0,  // Any word whose low two bits are clear.
  TagFreeVar = 1,
  TagPair = 2,
  TagRecord = 3,
  TagVarObject = 5,
  TagSmallInt = 6,
  TagExtension = 7,
  TagConst = 10,
  TagFloat = 11,
  TagGcMark = 13,  // Only while the collector or the cloner runs.
  TagFSetValue = 14,
  TagLiteral = 15,
};

inline constexpr uint32_t TagMask = 15;

constexpr bool qx_isRef(TermWord word) { return (word & 3) == 0; }
constexpr bool qx_isVarWord(TermWord word) { return (word & 3) == 1; }
constexpr bool qx_isValue(TermWord word) { return (word & 2) != 0; }
constexpr bool qx_hasTag(TermWord word, Tag tag) { return (word & TagMask) == tag; }
constexpr Tag qx_tagOf(TermWord word) { return qx_isRef(word) ? TagRef : Tag(word & TagMask); }

constexpr bool qx_isFreeVar(TermWord word) { return qx_hasTag(word, TagFreeVar); }
constexpr bool qx_isVarObject(TermWord word) { return qx_hasTag(word, TagVarObject); }
constexpr bool qx_isPair(TermWord word) { return qx_hasTag(word, TagPair); }
constexpr bool qx_isSmallInt(TermWord word) { return qx_hasTag(word, TagSmallInt); }
constexpr bool qx_isFloat(TermWord word) { return qx_hasTag(word, TagFloat); }
constexpr bool qx_isLiteral(TermWord word) { return qx_hasTag(word, TagLiteral); }
constexpr bool qx_isConst(TermWord word) { return qx_hasTag(word, TagConst); }
constexpr bool qx_isExtension(TermWord word) { return qx_hasTag(word, TagExtension); }
constexpr bool qx_isFSetValue(TermWord word) { return qx_hasTag(word, TagFSetValue); }

inline TermWord qx_makeTagged(const void* pointer, Tag tag) { return toWord(pointer) << 2 | tag; }

template <class T>
T* qx_untag(TermWord word, Tag tag) {
  assert(qx_hasTag(word, tag));
  return fromWord<T>((word - tag) >> 2);
}

// References.

inline TermWord qx_makeRef(const TermWord* cell) { return toWord(cell); }
inline TermWord* qx_refCell(TermWord reference) { return fromWord<TermWord>(reference); }

// The value or the variable word at the end of the chain.
inline TermWord qx_deref(TermWord word) {
  while (qx_isRef(word)) word = *qx_refCell(word);
  return word;
}

// Also notes the last cell passed, which for a variable is its identity. `cell` stays when none is passed.
inline TermWord qx_deref(TermWord word, TermWord*& cell) {
  while (qx_isRef(word)) word = *(cell = qx_refCell(word));
  return word;
}

// The value, or else the reference to the variable's own cell. The result is safe to store, and two terms
// are the same token exactly when their results are equal.
inline TermWord qx_follow(TermWord word) {
  while (qx_isRef(word)) {
    const TermWord content = *qx_refCell(word);
    if (qx_isVarWord(content)) break;
    word = content;
  }
  return word;
}

inline bool qx_isDetermined(TermWord term) { return qx_isValue(qx_deref(term)); }

// The term that a field denotes.
inline TermWord qx_fieldTerm(const TermWord* field) {
  return qx_isVarWord(*field) ? qx_makeRef(field) : *field;
}

// Variables.

inline TermWord qx_makeFreeVar(const Board* home) { return qx_makeTagged(home, TagFreeVar); }
inline Board* qx_freeVarBoard(TermWord word) { return qx_untag<Board>(word, TagFreeVar); }

// What a fresh variable of the current space holds. The machine sets it whenever it enters a board.
inline TermWord currentHomeWord = TagFreeVar;

inline Board* qx_currentBoard() { return qx_freeVarBoard(currentHomeWord); }

// A new cell with this content, and the reference to it.
inline TermWord qx_makeCell(TermWord content) { return qx_makeRef(heapNew<TermWord>(content)); }
inline TermWord qx_makeVariable() { return qx_makeCell(currentHomeWord); }
inline TermWord qx_makeVariable(const Board* home) { return qx_makeCell(qx_makeFreeVar(home)); }

// Small integers. The range is symmetric, so that negation never leaves it.

inline constexpr int SmallIntMax = (1 << 27) - 1;
inline constexpr int SmallIntMin = -SmallIntMax;

constexpr bool qx_fitsSmallInt(int64_t value) { return value >= SmallIntMin && value <= SmallIntMax; }
constexpr TermWord qx_makeSmallInt(int value) { return static_cast<uint32_t>(value) << 4 | TagSmallInt; }
constexpr int qx_smallIntValue(TermWord word) { return static_cast<int32_t>(word) >> 4; }

// Floats.

inline TermWord qx_makeFloat(double value) { return qx_makeTagged(heapNew<double>(value), TagFloat); }
inline double qx_floatValue(TermWord word) { return *qx_untag<double>(word, TagFloat); }

// List pairs. The record '|'(Head Tail) has no other form.

struct Pair {
  TermWord head;
  TermWord tail;
};
static_assert(sizeof(Pair) == 8);

inline TermWord qx_makePair(TermWord head, TermWord tail) {
  return qx_makeTagged(heapNew<Pair>(head, tail), TagPair);
}
inline Pair* qx_pair(TermWord word) { return qx_untag<Pair>(word, TagPair); }
inline TermWord qx_head(TermWord pair) { return qx_fieldTerm(&qx_pair(pair)->head); }
inline TermWord qx_tail(TermWord pair) { return qx_fieldTerm(&qx_pair(pair)->tail); }
