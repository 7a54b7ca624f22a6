/*
 * Narrows the start times of tasks that must not overlap. A TaskRun pairs the live domains with a
 * table of their bounds, which lags behind until refresh copies them again. pairwisePass orders
 * two conflicting tasks at a time, and settlePairs repeats it until neither a pass nor a refresh
 * changes a bound.
 */
#include "libfd/scheduling/tasks.h"

TaskRun::TaskRun(std::span<const TermWord> starts, std::span<const int> durations, std::span<const int> uses,
                 int64_t capacity)
    : views_(starts),
      durations_(durations),
      uses_(uses),
      capacity_(capacity),
      table_(scratchArray<Bounds>(starts.size())) {
  refresh();
}

// True when some bound differs from the table, which tells settlePairs to go on.
bool TaskRun::refresh() {
  bool moved = false;
  for (int t = 0; t < size(); ++t) {
    const Bounds now{domain(t).min(), domain(t).max()};
    moved |= now.lo != table_[t].lo || now.hi != table_[t].hi;
    table_[t] = now;
  }
  return moved;
}

bool TaskRun::keepBetween(int t, int64_t low, int64_t high) const {
  const FiniteDomain range(low, high);
  return domain(t).intersectWith(range) != 0;
}

// False only when the removal empties the domain; an empty range removes nothing.
bool TaskRun::removeBetween(int t, int64_t low, int64_t high) const {
  if (low > high) return true;
  const FiniteDomain range(low, high);
  return range.isEmpty() || domain(t).subtract(range) != 0;
}

PassResult pairwisePass(TaskRun& tasks, bool removesHoles) {
  PassResult result = PassResult::Unchanged;
  const auto narrow = [&](bool holds) {
    result = PassResult::Narrowed;
    return holds;
  };
  for (int i = 0; i < tasks.size(); ++i) {
    for (int j = i + 1; j < tasks.size(); ++j) {
      if (!tasks.conflict(i, j)) continue;
      const int64_t loI = tasks.est(i), hiI = tasks.lst(i), loJ = tasks.est(j), hiJ = tasks.lst(j);
      const int64_t dI = tasks.duration(i), dJ = tasks.duration(j);
      if (hiI + dI <= loJ || hiJ + dJ <= loI) continue;  // Ordered already.
      // With i lasting 4, and j lasting 3 and starting in 5..6, i loses 3..7: from there it
      // neither ends by 6 nor starts at 8 or later. Holes do not count as Narrowed; a bound they
      // move shows at the next refresh.
      if (removesHoles && !(tasks.removeBetween(i, hiJ - dI + 1, loJ + dJ - 1) &&
                            tasks.removeBetween(j, hiI - dJ + 1, loI + dI - 1)))
        return PassResult::Failed;
      // If i starts in 2..6 for 4 and j in 0..5 for 3, then 2 + 4 > 5 puts j first: j starts by 3,
      // i from 3. When neither order fits, j's new limit lies below its earliest start and the
      // pass fails.
      if (loI + dI > hiJ) {  // j cannot start after i has ended, so it comes first.
        if (hiJ > hiI - dJ) {
          if (!narrow(tasks.keepAtMost(j, hiI - dJ))) return PassResult::Failed;
          tasks.takeHigh(j);
        }
        if (loI < loJ + dJ) {
          if (!narrow(tasks.keepAtLeast(i, loJ + dJ))) return PassResult::Failed;
          tasks.takeLow(i);
        }
      }
      if (loJ + dJ > hiI) {  // And the other way round.
        if (hiI > hiJ - dI) {
          if (!narrow(tasks.keepAtMost(i, hiJ - dI))) return PassResult::Failed;
          tasks.takeHigh(i);
        }
        if (loJ < loI + dI) {
          if (!narrow(tasks.keepAtLeast(j, loI + dI))) return PassResult::Failed;
          tasks.takeLow(j);
        }
      }
    }
  }
  return result;
}

bool settlePairs(TaskRun& tasks, bool removesHoles) {
  do {
    // Ends because each further round needs a narrowed domain, and the domains are finite.
    PassResult result;
    while ((result = pairwisePass(tasks, removesHoles)) == PassResult::Narrowed) {
    }
    if (result == PassResult::Failed) return false;
  } while (tasks.refresh());
  return true;
}
