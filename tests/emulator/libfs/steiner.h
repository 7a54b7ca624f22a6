// Steiner triple systems: triples of points such that each pair of points lies in exactly one of them.
#pragma once

#include "tests/emulator/constraints/test_propagators.h"
#include "tests/support/constraints/store.h"

// [A B C D]: the pair A#B comes before C#D.
inline PropagateResult comesBefore(const TermArray& terms) {
  FdVarView a(terms[0]), b(terms[1]), c(terms[2]), d(terms[3]);
  if (!a->keepAtMost(c->max()) || !c->keepAtLeast(a->min())) return PropFailed;
  const bool isTie = a->min() == c->max();
  if (isTie && (!b->keepAtMost(d->max() - 1) || !d->keepAtLeast(b->min() + 1))) return PropFailed;
  return leaveAll(a, b, c, d);
}

// Answers the list of the triples, which are in ascending order so that each system is found once.
inline TermWord postSteinerTriples(int points) {
  IntSet all;
  for (int point = 1; point <= points; ++point) all.insert(point);

  std::vector<TermWord> triples, previous;
  for (int count = points * (points - 1) / 6; count > 0; --count) {
    const TermWord triple = newSetVar({}, all, 3, 3);
    for (const TermWord other : triples) post("FSP.intersection", {triple, other, newSetVar({}, all, 0, 1)});
    triples.push_back(triple);

    const std::vector<TermWord> members = newFdVars(3, 1, points);
    post("FSP.match", {triple, qx_makeList(members)});
    if (!previous.empty()) {
      post(BIscripted<comesBefore, expect::intVarBounds>,
           {qx_makeList({previous[0], previous[1], members[0], members[1]})});
    }
    previous = members;
  }
  return qx_makeList(triples);
}
