/*
 * Builds lists from the last element to the first, so that each new pair already has its finished
 * tail, and walks them with ListElements, which stops at the first tail that is no pair.
 * qx_checkList is the walk that also ends on a cyclic list; the others rely on the caller having
 * checked.
 */
#include "terms/list.h"

TermWord qx_makeList(std::span<const TermWord> elements, TermWord tail) {
  for (size_t index = elements.size(); index-- > 0;) tail = qx_makePair(elements[index], tail);
  return tail;
}

TermWord qx_makeString(std::string_view text, TermWord tail) {
  for (size_t index = text.size(); index-- > 0;) {
    tail = qx_makePair(qx_makeSmallInt(static_cast<uint8_t>(text[index])), tail);
  }
  return tail;
}

TermWord qx_makeIntList(int last) {
  TermWord list = atoms::nil;
  for (; last > 0; --last) list = qx_makePair(qx_makeSmallInt(last), list);
  return list;
}

std::vector<TermWord> qx_listToVector(TermWord list) {
  std::vector<TermWord> elements;
  for (const TermWord element : ListElements(list)) elements.push_back(element);
  return elements;
}

ListShape qx_checkList(TermWord list, bool (*isElement)(TermWord)) {
  // The walk leaves a landmark at every power of two. In a cycle it meets one again.
  TermWord landmark = 0;
  int length = 0;
  for (list = qx_follow(list); qx_isPair(list); list = qx_follow(qx_tail(list)), ++length) {
    if (list == landmark) return {ListShape::Invalid, length};
    // The test also holds at length 0, so the first pair is a landmark. The comparison comes
    // first, as a new landmark would match itself. In a cycle of pairs A, B and C, B becomes the
    // landmark at length 4 and is met again at length 7.
    if ((length & (length - 1)) == 0) landmark = list;
    if (!isElement) continue;
    const TermWord element = qx_follow(qx_head(list));
    if (qx_isRef(element)) return {ListShape::Unbound, length, element};
    if (!isElement(element)) return {ListShape::Invalid, length};
  }
  if (qx_isRef(list)) return {ListShape::Unbound, length, list};
  return {list == atoms::nil ? ListShape::Proper : ListShape::Invalid, length};
}

TermWord qx_listReverse(TermWord list) {
  TermWord reversed = atoms::nil;
  for (list = qx_deref(list); qx_isPair(list);) {
    // The exchange hands out the old tail as it overwrites it, so the rest of the list is not
    // lost.
    const TermWord rest = qx_deref(std::exchange(qx_pair(list)->tail, reversed));
    reversed = std::exchange(list, rest);
  }
  return reversed;
}

TermWord qx_appendList(TermWord list, TermWord tail) {
  ListBuilder copy;
  for (const TermWord element : ListElements(list)) copy.add(element);
  return copy.finish(tail);
}

bool qx_listMember(TermWord term, TermWord list) {
  term = qx_follow(term);
  for (const TermWord element : ListElements(list)) {
    if (element == term) return true;
  }
  return false;
}
