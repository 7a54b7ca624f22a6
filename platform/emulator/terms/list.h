// Building, checking and walking lists and strings. A list from a program may be partial or cyclic: check it
// before walking it.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "terms/atoms.h"

TermWord qx_makeList(std::span<const TermWord> elements, TermWord tail = atoms::nil);
inline TermWord qx_makeList(std::initializer_list<TermWord> elements, TermWord tail = atoms::nil) {
  return qx_makeList(std::span(elements.begin(), elements.size()), tail);
}

// The list of the character codes.
TermWord qx_makeString(std::string_view text, TermWord tail = atoms::nil);

// [1 2 ... last]
TermWord qx_makeIntList(int last);

// Builds a list from its first element on.
class ListBuilder {
 public:
  ListBuilder() = default;
  ListBuilder(const ListBuilder&) = delete;
  ListBuilder& operator=(const ListBuilder&) = delete;

  void add(TermWord element) {
    *end_ = qx_makePair(element, atoms::nil);
    end_ = &qx_pair(*end_)->tail;
  }

  TermWord finish(TermWord tail = atoms::nil) {
    *end_ = tail;
    return list_;
  }

 private:
  TermWord list_ = 0;
  TermWord* end_ = &list_;
};

// for (TermWord element : ListElements(list)): each element as qx_follow gives it, up to the first tail that
// is no pair.
class ListElements {
 public:
  struct End {};

  explicit ListElements(TermWord list) : rest_(qx_deref(list)) {}

  ListElements begin() const { return *this; }
  End end() const { return {}; }
  bool operator!=(End /*end*/) const { return qx_isPair(rest_); }
  TermWord operator*() const { return qx_follow(qx_head(rest_)); }
  void operator++() { rest_ = qx_deref(qx_pair(rest_)->tail); }

 private:
  TermWord rest_;
};

std::vector<TermWord> qx_listToVector(TermWord list);

// What a check found.
struct ListShape {
  enum Verdict { Proper, Unbound, Invalid };

  bool isProper() const { return verdict == Proper; }

  Verdict verdict;
  int length = 0;        // The elements that passed.
  TermWord unbound = 0;  // The variable that stopped the check.
};

// With an element test, the elements must be determined too. A cyclic list is invalid.
ListShape qx_checkList(TermWord list, bool (*isElement)(TermWord) = nullptr);

constexpr bool qx_isCharCode(TermWord word) {
  return qx_isSmallInt(word) && qx_smallIntValue(word) >= 0 && qx_smallIntValue(word) <= UINT8_MAX;
}
constexpr bool qx_isNonZeroCharCode(TermWord word) {
  return qx_isCharCode(word) && word != qx_makeSmallInt(0);
}

// Relinks the pairs of a list that nothing else refers to yet.
TermWord qx_listReverse(TermWord list);

// Fresh pairs with the same elements.
TermWord qx_appendList(TermWord list, TermWord tail);
inline TermWord qx_copyList(TermWord list) { return qx_appendList(list, atoms::nil); }

// By token identity.
bool qx_listMember(TermWord term, TermWord list);
