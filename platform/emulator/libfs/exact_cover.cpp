/*
 * Builds the table of uncovered stretches once from the fixed sets, then lets each run shrink it
 * as selectors become known. A set that is selected takes its rows out of the table and forces the
 * selectors of its rivals to 0. A row left with a single candidate selects it, and a row left with
 * none is a failure. The table carries over from run to run.
 */
#include "libfs/exact_cover.h"

#include <algorithm>
#include <vector>

namespace {

// The first element of each stretch of the universe within which no set begins or ends.
std::vector<int> stretchesOf(TermWord sets, const FSetValue& universe) {
  // With the universe 1..10 and a set 3..5 the bounds are 1, 11, 3 and 6. Since 11 lies outside
  // the universe it goes, and the rows stand for 1..2, 3..5 and 6..10.
  std::vector<int> starts;
  const auto addRuns = [&](const FSetValue& set) {
    const FiniteDomain members = set.toDomain();
    for (const Interval run : members.runs()) starts.insert(starts.end(), {run.left, run.right + 1});
  };
  addRuns(universe);
  for (const TermWord set : VectorElements(sets)) addRuns(qx_fsetValue(set));
  std::erase_if(starts, [&](int start) { return !universe.contains(start); });
  std::ranges::sort(starts);
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

}  // namespace

CoverTable::CoverTable(TermWord sets, const FSetValue& universe)
    : candidates_(vectorSize(sets) / WordBits + 1) {
  const std::vector<int> starts = stretchesOf(sets, universe);
  rows_ = IntArray(static_cast<int>(starts.size()) * candidates_.size());
  int set = 0;
  for (const TermWord members : VectorElements(sets)) {
    // A stretch lies within a run of the set or outside all of them.
    const FiniteDomain runs = qx_fsetValue(members).toDomain();
    for (const Interval run : runs.runs()) {
      for (auto start = std::ranges::lower_bound(starts, run.left);
           start != starts.end() && *start <= run.right; ++start) {
        rowAt(static_cast<int>(start - starts.begin()))[set / WordBits] |= bitOf(set);
        candidates_[set / WordBits] |= bitOf(set);
      }
    }
    ++set;
  }
}

void CoverTable::removeRow(int row) {
  const int last = rowCount() - 1;
  if (row != last) std::copy_n(rowAt(last), candidates_.size(), rowAt(row));
  rows_.shrink(last * candidates_.size());
}

int CoverTable::countCandidates(int row) const {
  int count = 0;
  for (int word = 0; word < candidates_.size(); ++word) count += std::popcount(candidatesIn(row, word));
  return count;
}

int CoverTable::firstCandidate(int row) const {
  for (int word = 0; word < candidates_.size(); ++word) {
    if (const unsigned bits = candidatesIn(row, word)) return word * WordBits + std::countr_zero(bits);
  }
  return -1;
}

PropagateResult FsPartitionReifiedPropagator::propagate() {
  FdViews selectors(selectors_);
  // Only on the first run does a set that is no candidate surely miss the universe. Later it may
  // be one already selected, whose selector must not become 0.
  if (std::exchange(isFirstRun_, false)) {
    for (int set = 0; set < selectors.size(); ++set) {
      if (!table_.isCandidate(set) && !selectors[set]->keepOnly(0)) return PropFailed;
    }
  }
  return narrow(selectors) ? leaveAll(selectors) : PropFailed;
}

bool FsPartitionReifiedPropagator::narrow(const FdViews& selectors) {
  for (bool again = true; std::exchange(again, false);) {
    for (int set = 0; set < selectors.size(); ++set) {
      if (!table_.isCandidate(set) || !selectors[set]->isSingleton()) continue;
      table_.removeCandidate(set);
      if (selectors[set]->min() == 0) continue;
      if (!select(set, selectors)) return false;
      again = true;
    }
    for (int row = 0; row < table_.rowCount(); ++row) {
      const int count = table_.countCandidates(row);
      if (count > 1) continue;
      if (count == 0 || !select(table_.firstCandidate(row), selectors)) return false;
      // `select` moves and drops rows, so this sweep may skip some; another pass looks at them.
      again = true;
    }
  }
  return true;
}

// The set covers its elements, which rules out all others that hold one of them.
bool FsPartitionReifiedPropagator::select(int set, const FdViews& selectors) {
  // The set must leave the candidates first, or it would turn up below as its own rival.
  table_.removeCandidate(set);
  if (!selectors[set]->remove(0)) return false;
  // Going down, the row that `removeRow` moves into the gap is one already examined.
  for (int row = table_.rowCount() - 1; row >= 0; --row) {
    if (!table_.holds(row, set)) continue;
    for (int rival; (rival = table_.firstCandidate(row)) >= 0; table_.removeCandidate(rival)) {
      if (!selectors[rival]->keepOnly(0)) return false;
    }
    table_.removeRow(row);
  }
  return true;
}
