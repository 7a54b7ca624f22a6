// The tasks of one resource as a run of a scheduling propagator sees them: views of their starts, their
// durations and uses, and a table of the bounds of the starts that the rules read.
//
// For a task t: est (earliest start) and lst (latest start) are the bounds in the table, ect = est + d and
// lct = lst + d. A task is inside the window [est, lct] when it starts and ends within it.
//
// The table is a snapshot. Rules that must see a phase as it began narrow the views only, and the table is
// read again afterwards; the pairwise pass keeps the table up to date with its own narrowing. Two tasks may
// share one start, and then narrowing one changes the other behind the table's back, so no run takes its
// last word before it has read the table again (`settlePairs`).
//
// Times and durations are small integers, so bounds and their sums fit 64 bits. Energies (duration times
// use) fit 64 bits, but their sums and their products with a capacity need `Wide`.
#pragma once

#include <span>
#include <vector>

#include "libfd/linear/wide.h"
#include "libfd/quicksort.h"
#include "libfd/rounding.h"
#include "libfd/shapes.h"

using Energy = Wide;

class TaskRun {
 public:
  // Opens a view of each start and fills the table. A resource without uses is unary.
  TaskRun(std::span<const TermWord> starts, std::span<const int> durations, std::span<const int> uses = {},
          int64_t capacity = 1);

  int size() const { return views_.size(); }

  int64_t duration(int t) const { return durations_[t]; }
  int64_t use(int t) const { return uses_[t]; }
  Energy energy(int t) const { return Energy{duration(t)} * use(t); }
  int64_t est(int t) const { return table_[t].lo; }
  int64_t lst(int t) const { return table_[t].hi; }
  int64_t ect(int t) const { return est(t) + duration(t); }
  int64_t lct(int t) const { return lst(t) + duration(t); }
  int64_t capacity() const { return capacity_; }
  bool isInside(int t, int64_t start, int64_t end) const { return start <= est(t) && lct(t) <= end; }

  // Whether two tasks may not overlap: on a unary resource any two, on a cumulative one those whose uses
  // together exceed the capacity.
  bool conflict(int i, int j) const { return uses_.empty() || use(i) + use(j) > capacity_; }

  // The part of task t that falls into [start, end] wherever it is placed.
  int64_t minimalOverlap(int t, int64_t start, int64_t end) const {
    return std::min(
        {duration(t), end - start, std::max<int64_t>(0, end - lst(t)), std::max<int64_t>(0, ect(t) - start)});
  }

  // Narrowing of the views. Each is false when the domain has become empty.
  FiniteDomain& domain(int t) const { return *views_[t]; }
  bool keepAtLeast(int t, int64_t low) const { return domain(t).keepAtLeast(low) != 0; }
  bool keepAtMost(int t, int64_t high) const { return domain(t).keepAtMost(high) != 0; }
  bool keepBetween(int t, int64_t low, int64_t high) const;
  bool removeBetween(int t, int64_t low, int64_t high) const;

  // The table entry of task t takes the bound of its view.
  void takeLow(int t) { table_[t].lo = domain(t).min(); }
  void takeHigh(int t) { table_[t].hi = domain(t).max(); }

  // Reads the whole table from the views again. True when a bound has moved.
  bool refresh();

  // Sleeps while a start is undetermined.
  PropagateResult leave() { return leaveAll(views_); }

 private:
  struct Bounds {
    int64_t lo, hi;
  };

  FdViews views_;
  std::span<const int> durations_, uses_;
  int64_t capacity_;
  std::span<Bounds> table_;
};

// A pass over the pairs of tasks that must not overlap, or -1 when a domain has become empty.
enum class PassResult { Failed = -1, Unchanged = 0, Narrowed = 1 };

// Every pair i < j of conflicting tasks: when one order is forced, the bounds follow from it. With
// `removesHoles`, each task also loses the starts at which it would overlap the other wherever that one is
// placed; that narrowing is not noted in the table.
PassResult pairwisePass(TaskRun& tasks, bool removesHoles = false);

// Passes until one changes nothing, also after the table has been read again. False on failure.
bool settlePairs(TaskRun& tasks, bool removesHoles = false);

// ⌈rest / use⌉ for positive operands, and no more than any time could be apart.
inline int64_t ceilQuotient(Energy rest, int64_t use) {
  return static_cast<int64_t>(std::min(ceilDiv<Energy>(rest, use), Energy{1} << 40));
}

// Whether the window [start, end] holds less than `energy` at the resource's capacity.
inline bool isOverloaded(const TaskRun& tasks, int64_t start, int64_t end, Energy energy) {
  return Energy{end - start} * tasks.capacity() < energy;
}

// The compulsory parts of the tasks (from lst to ect) must not exceed the capacity at any time, and a task
// cannot start where its use would make them do so. Repeats until no bound moves. False on failure.
bool profilePass(TaskRun& tasks);

// The indices 0..n-1, for the run.
inline std::span<int> scratchIndices(int count) {
  const std::span<int> indices = scratchArray<int>(count);
  for (int index = 0; index < count; ++index) indices[index] = index;
  return indices;
}

// The indices 0..n-1 in the order that the quicksort leaves them under `less`.
std::vector<int> sortedIndices(int count, const auto& less) {
  std::vector<int> order(count);
  for (int index = 0; index < count; ++index) order[index] = index;
  quicksort(order, less);
  return order;
}
