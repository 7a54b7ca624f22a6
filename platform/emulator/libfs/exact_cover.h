// Selecting, from fixed sets, some that cover each element of a fixed universe exactly once. A set is
// selected when its selector is not 0, and it can be selected only if it meets the universe.
#pragma once

#include "libfs/shapes.h"

inline constinit ProfileNode fsPartitionReifiedProfile{"fsp_partitionReified"};

// The elements that are not covered yet, and the candidates: the sets that are neither selected nor ruled
// out. An element is a row of bits, one for each set that holds it. Neighbours that no set tells apart share
// a row, so the table grows with the runs of the sets and not with their members.
class CoverTable {
 public:
  CoverTable(TermWord sets, const FSetValue& universe);

  void updateHeapRefs() { collectFields(rows_, candidates_); }

  int rowCount() const { return rows_.size() / candidates_.size(); }
  bool holds(int row, int set) const { return (rowAt(row)[set / WordBits] & bitOf(set)) != 0; }
  void removeRow(int row);  // The last row takes its place.

  bool isCandidate(int set) const { return (candidates_[set / WordBits] & bitOf(set)) != 0; }
  void removeCandidate(int set) { candidates_[set / WordBits] &= ~bitOf(set); }
  int countCandidates(int row) const;
  int firstCandidate(int row) const;  // Or -1.

 private:
  static constexpr int WordBits = 32;

  static int bitOf(int set) { return 1 << set % WordBits; }
  int* rowAt(int row) const { return rows_.data() + size_t(row) * candidates_.size(); }
  unsigned candidatesIn(int row, int word) const { return rowAt(row)[word] & candidates_[word]; }

  IntArray candidates_;
  IntArray rows_;
};

class FsPartitionReifiedPropagator
    : public PropagatorOf<FsPartitionReifiedPropagator, fsPartitionReifiedProfile> {
 public:
  FsPartitionReifiedPropagator(TermWord sets, TermWord universe, TermWord selectors)
      : table_(sets, qx_fsetValue(universe)), selectors_(makeTermArray(selectors)) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(table_, selectors_); }
  TermWord getParameters() const override { return atoms::nil; }
  PropagateResult propagate() override;

 private:
  bool narrow(const FdViews& selectors);
  bool select(int set, const FdViews& selectors);

  CoverTable table_;
  TermArray selectors_;
  bool isFirstRun_ = true;
};
