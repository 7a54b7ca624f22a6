// Schedule.cpIterate: a unary resource propagated by edge finding over chains of nested intervals.
//
// For each task (the anchor) the tasks inside its window form the first interval of a chain, which grows by
// one task at a time towards earlier starts (the lower phase) or later ends (the upper phase). The tasks that
// may leave an interval are tested against the chain: one that cannot come first (last) among the interval's
// tasks must start after (end before) all of them, or at least after (before) one of them. A phase reads the
// table as it was at its start and narrows the views only. The phases repeat while a task had to go behind or
// before a whole interval, and pairwise passes finish the run.
#include "libfd/scheduling/builtins.h"
#include "libfd/scheduling/profiles.h"
#include "libfd/scheduling/resource_shapes.h"

namespace {

struct Link {
  int64_t bound;    // The earliest end (lower) or the latest start (upper) of the interval's tasks.
  int64_t sum;      // Of their durations.
  int64_t nfBound;  // Their smallest ect (largest lst): as far as a task that is not first (last) moves.
  int64_t lct, est;
  int added;  // The task that this link added to the one before.
  int64_t minEct, maxLst;
};

class IntervalChains {
 public:
  explicit IntervalChains(TaskRun& tasks)
      : tasks_(tasks),
        in_(scratchArray<int>(tasks.size())),
        out_(scratchArray<int>(tasks.size())),
        chain_(scratchArray<Link>(tasks.size() + 1)) {}

  // `byEst` orders the tasks by decreasing earliest start. False on failure.
  bool lowerPhase(std::span<const int> byEst, bool& edgeFound) {
    for (int anchor = 0; anchor < tasks_.size(); ++anchor) {
      if (!lowerChain(anchor, byEst) || !lowerWalk(edgeFound)) return false;
    }
    return true;
  }

  // `byLct` orders the tasks by increasing latest end.
  bool upperPhase(std::span<const int> byLct, bool& edgeFound) {
    for (int anchor = 0; anchor < tasks_.size(); ++anchor) {
      if (!upperChain(anchor, byLct) || !upperWalk(edgeFound)) return false;
    }
    return true;
  }

 private:
  // The tasks inside [est, lct] go to `in_`, and the others that end (start) beyond it to `out_`. False when
  // the window is overloaded.
  bool scanWindow(int64_t est, int64_t lct, bool isLower, Link& first) {
    const TaskRun& t = tasks_;
    int64_t overlap = 0;
    inCount_ = outCount_ = 0;
    first = {.bound = 0,
             .sum = 0,
             .nfBound = 0,
             .lct = lct,
             .est = est,
             .added = -1,
             .minEct = fdSup,
             .maxLst = 0};
    minLst_ = fdSup;
    maxEct_ = 0;
    for (int k = 0; k < t.size(); ++k) {
      if (t.isInside(k, est, lct)) {
        in_[inCount_++] = k;
        first.sum += t.duration(k);
        first.minEct = std::min(first.minEct, t.ect(k));
        first.maxLst = std::max(first.maxLst, t.lst(k));
        maxEct_ = std::max(maxEct_, t.ect(k));
        minLst_ = std::min(minLst_, t.lst(k));
      } else {
        overlap += t.minimalOverlap(k, est, lct);
        if (isLower ? t.lct(k) > lct : t.est(k) < est) out_[outCount_++] = k;
      }
    }
    return lct - est >= first.sum + overlap;
  }

  bool lowerChain(int anchor, std::span<const int> byEst) {
    const TaskRun& t = tasks_;
    const int64_t est = t.est(anchor), lct = t.lct(anchor);
    Link& first = chain_[0];
    if (!scanWindow(est, lct, true, first)) return false;
    first.bound = std::max(maxEct_, est + first.sum);
    first.nfBound = first.minEct;
    links_ = 0;
    for (const int k : byEst) {
      if (t.est(k) >= est || t.lct(k) > lct) continue;
      const Link& last = chain_[links_];
      maxEct_ = std::max(maxEct_, t.ect(k));
      const int64_t sum = last.sum + t.duration(k);
      const int64_t bound = std::max({maxEct_, t.est(k) + sum, last.bound});
      if (bound > lct) return false;
      const int64_t nfBound = std::min(t.ect(k), last.nfBound);
      chain_[++links_] = {bound, sum, nfBound, lct, t.est(k), k, nfBound, std::max(t.lst(k), last.maxLst)};
    }
    return true;
  }

  bool upperChain(int anchor, std::span<const int> byLct) {
    const TaskRun& t = tasks_;
    const int64_t est = t.est(anchor), lct = t.lct(anchor);
    Link& first = chain_[0];
    if (!scanWindow(est, lct, false, first)) return false;
    first.bound = std::min(minLst_, lct - first.sum);
    first.nfBound = first.maxLst;
    links_ = 0;
    for (const int k : byLct) {
      if (t.est(k) < est || t.lct(k) <= lct) continue;
      const Link& last = chain_[links_];
      minLst_ = std::min(minLst_, t.lst(k));
      const int64_t sum = last.sum + t.duration(k);
      const int64_t bound = std::min({minLst_, t.lct(k) - sum, last.bound});
      if (bound < est) return false;
      const int64_t nfBound = std::max(t.lst(k), last.nfBound);
      chain_[++links_] = {bound, sum, nfBound, t.lct(k), est, k, std::min(t.ect(k), last.minEct), nfBound};
    }
    return true;
  }

  void forEachTask(int link, const auto& action) const {
    for (int index = 0; index < inCount_; ++index) action(in_[index]);
    for (int index = 1; index <= link; ++index) action(chain_[index].added);
  }

  // Whether task k could sit between two tasks of the interval.
  bool fitsBetween(int k, const Link& link) const {
    const TaskRun& t = tasks_;
    return link.sum + t.duration(k) <= link.lct - link.est && t.ect(k) <= link.maxLst &&
           link.minEct <= t.lst(k);
  }

  // The tasks of `out_` and the links of the chain, from the widest link down, are walked together.
  bool lowerWalk(bool& edgeFound) {
    TaskRun& t = tasks_;
    for (int j = 0, r = links_; r >= 0 && j < outCount_;) {
      const int k = out_[j];
      const Link& link = chain_[r];
      const bool cannotBeFirst = link.lct - t.est(k) < link.sum + t.duration(k);
      if (link.lct >= t.lct(k)) {
        ++j;
      } else if (fitsBetween(k, link)) {
        if (cannotBeFirst && !t.keepAtLeast(k, link.nfBound)) return false;
        j += !cannotBeFirst;
        --r;
      } else {
        if (cannotBeFirst && t.est(k) < link.bound) {
          edgeFound = true;
          if (!t.keepAtLeast(k, link.bound)) return false;
          bool holds = true;
          forEachTask(r, [&](int other) {
            const int64_t latest = t.lst(k) - t.duration(other);
            holds = holds && latest >= 0 && (t.lst(other) <= latest || t.keepAtMost(other, latest));
          });
          if (!holds) return false;
        }
        ++j;
      }
    }
    return true;
  }

  bool upperWalk(bool& edgeFound) {
    TaskRun& t = tasks_;
    for (int j = 0, r = links_; r >= 0 && j < outCount_;) {
      const int k = out_[j];
      const Link& link = chain_[r];
      const bool cannotBeLast = t.lct(k) - link.est < link.sum + t.duration(k);
      if (t.est(k) >= link.est) {
        ++j;
      } else if (fitsBetween(k, link)) {
        if (cannotBeLast && !t.keepAtMost(k, link.nfBound - t.duration(k))) return false;
        j += !cannotBeLast;
        --r;
      } else {
        if (cannotBeLast && link.bound < t.lct(k)) {
          edgeFound = true;
          const int64_t latest = link.bound - t.duration(k);
          if (latest < 0 || !t.keepAtMost(k, latest)) return false;
          bool holds = true;
          forEachTask(r, [&](int other) {
            holds = holds && (t.est(other) >= t.ect(k) || t.keepAtLeast(other, t.ect(k)));
          });
          if (!holds) return false;
        }
        ++j;
      }
    }
    return true;
  }

  TaskRun& tasks_;
  std::span<int> in_, out_;
  std::span<Link> chain_;
  int inCount_ = 0, outCount_ = 0, links_ = 0;
  int64_t maxEct_ = 0, minLst_ = fdSup;  // Running over the chain.
};

class CpIteratePropagator : public PropagatorOf<CpIteratePropagator, cpIterateProfile, UnaryResource> {
 public:
  explicit CpIteratePropagator(const TaskList& tasks) : PropagatorOf(tasks, TaskOrder::ByDuration) {}

  PropagateResult propagate() override {
    if (xs_.empty()) return PropEntailed;
    TaskRun tasks = openRun();
    if (pairwisePass(tasks) == PassResult::Failed) return PropFailed;
    std::span<int> byEst = scratchIndices(tasks.size()), byLct = scratchIndices(tasks.size());
    IntervalChains chains(tasks);
    for (bool edgeFound = true; edgeFound;) {
      edgeFound = false;
      quicksort(byEst, [&](int a, int b) { return tasks.est(a) > tasks.est(b); });
      if (!chains.lowerPhase(byEst, edgeFound)) return PropFailed;
      tasks.refresh();
      quicksort(byLct, [&](int a, int b) { return tasks.lct(a) < tasks.lct(b); });
      if (!chains.upperPhase(byLct, edgeFound)) return PropFailed;
      tasks.refresh();
    }
    return settlePairs(tasks) ? tasks.leave() : PropFailed;
  }
};

}  // namespace

BuiltinStatus BIschedCpIterate(TermWord* x, const int* locations) {
  return imposeOnEachResource(
      BIschedCpIterate, x, locations, ResourceKind::Unary,
      [](const TaskList& tasks, int) -> Propagator* { return new CpIteratePropagator(tasks); });
}
