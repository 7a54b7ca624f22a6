// Schedule.cpIterateCap: a cumulative resource. Every window of a task is checked for energetic overload and
// the starts are pruned against the profile of compulsory parts. With the edge-finding switch at 1, the pairs
// of tasks that cannot run together are ordered, and energetic edge finding runs over chains of intervals
// that grow from each window, as on a unary resource.
#include "libfd/scheduling/builtins.h"
#include "libfd/scheduling/profiles.h"
#include "libfd/scheduling/resource_shapes.h"

namespace {

struct Link {
  Packed<Energy> energy;  // Of the tasks inside the interval.
  int64_t lct, est;
};

class EnergyChains {
 public:
  EnergyChains(TaskRun& tasks, bool findsEdges)
      : tasks_(tasks),
        findsEdges_(findsEdges),
        out_(scratchArray<int>(tasks.size())),
        chain_(scratchArray<Link>(tasks.size() + 1)) {}

  // `byEst` orders the tasks by decreasing earliest start. False on failure.
  bool lowerPhase(std::span<const int> byEst, bool& edgeFound) {
    const TaskRun& t = tasks_;
    for (int anchor = 0; anchor < t.size(); ++anchor) {
      const int64_t est = t.est(anchor), lct = t.lct(anchor);
      if (!scanWindow(est, lct, true)) return false;
      if (!findsEdges_) continue;
      for (const int k : byEst) {
        if (t.est(k) >= est || t.lct(k) > lct) continue;
        if (!extend({Energy{chain_[links_].energy} + t.energy(k), lct, t.est(k)})) return false;
      }
      if (!lowerWalk(edgeFound)) return false;
    }
    return true;
  }

  // `byLct` orders the tasks by increasing latest end.
  bool upperPhase(std::span<const int> byLct, bool& edgeFound) {
    const TaskRun& t = tasks_;
    for (int anchor = 0; anchor < t.size(); ++anchor) {
      const int64_t est = t.est(anchor), lct = t.lct(anchor);
      if (!scanWindow(est, lct, false)) return false;
      if (!findsEdges_) continue;
      for (const int k : byLct) {
        if (t.est(k) < est || t.lct(k) <= lct) continue;
        if (!extend({Energy{chain_[links_].energy} + t.energy(k), t.lct(k), est})) return false;
      }
      if (!upperWalk(edgeFound)) return false;
    }
    return true;
  }

 private:
  // Starts the chain with the energy inside [est, lct], and notes the tasks that end (start) beyond it.
  // False when the window is overloaded.
  bool scanWindow(int64_t est, int64_t lct, bool isLower) {
    const TaskRun& t = tasks_;
    Energy inside = 0, overlap = 0;
    outCount_ = 0;
    for (int k = 0; k < t.size(); ++k) {
      if (t.isInside(k, est, lct)) {
        inside += t.energy(k);
      } else {
        overlap += Energy{t.use(k)} * t.minimalOverlap(k, est, lct);
        if (findsEdges_ && (isLower ? t.lct(k) > lct : t.est(k) < est)) out_[outCount_++] = k;
      }
    }
    chain_[0] = {inside, lct, est};
    links_ = 0;
    return !isOverloaded(t, est, lct, inside + overlap);
  }

  bool extend(const Link& link) {
    chain_[++links_] = link;
    return !isOverloaded(tasks_, link.est, link.lct, link.energy);
  }

  // What the interval leaves of the capacity is not enough for its energy: the part beyond, in time at u_k.
  Energy rest(int k, const Link& link) const {
    return Energy{link.energy} - Energy{tasks_.capacity() - tasks_.use(k)} * (link.lct - link.est);
  }

  bool lowerWalk(bool& edgeFound) {
    TaskRun& t = tasks_;
    for (int j = 0, r = links_; r >= 0 && j < outCount_;) {
      const int k = out_[j];
      const Link& link = chain_[r];
      const Energy withK = Energy{link.energy} + t.energy(k);
      if (t.lct(k) <= link.lct) {
        ++j;
      } else if (!isOverloaded(t, link.est, link.lct, withK)) {
        j += !isOverloaded(t, t.est(k), link.lct, withK);
        --r;
      } else {
        if (isOverloaded(t, t.est(k), link.lct, withK) && t.use(k) > 0 && rest(k, link) > 0) {
          const int64_t bound = link.est + ceilQuotient(rest(k, link), t.use(k));
          if (t.est(k) < bound) {
            edgeFound = true;
            if (!t.keepAtLeast(k, bound)) return false;
          }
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
      const Energy withK = Energy{link.energy} + t.energy(k);
      if (t.est(k) >= link.est) {
        ++j;
      } else if (!isOverloaded(t, link.est, link.lct, withK)) {
        j += !isOverloaded(t, link.est, t.lct(k), withK);
        --r;
      } else {
        if (isOverloaded(t, link.est, t.lct(k), withK) && t.use(k) > 0 && rest(k, link) > 0) {
          const int64_t bound = link.lct - ceilQuotient(rest(k, link), t.use(k));
          if (t.lct(k) > bound) {
            edgeFound = true;
            const int64_t latest = bound - t.duration(k);
            if (latest < 0 || !t.keepAtMost(k, latest)) return false;
          }
        }
        ++j;
      }
    }
    return true;
  }

  TaskRun& tasks_;
  bool findsEdges_;
  std::span<int> out_;
  std::span<Link> chain_;
  int outCount_ = 0, links_ = 0;
};

class CpIterateCapPropagator
    : public PropagatorOf<CpIterateCapPropagator, cpIterateCapProfile, CumulativeResource> {
 public:
  CpIterateCapPropagator(const TaskList& tasks, int edgeFinding)
      : PropagatorOf(tasks, TaskOrder::ByEnergy), edgeFinding_(edgeFinding) {}

  PropagateResult propagate() override {
    if (xs_.empty()) return PropEntailed;
    TaskRun tasks = openRun();
    const bool findsEdges = edgeFinding_ == 1;
    if (findsEdges && pairwisePass(tasks) == PassResult::Failed) return PropFailed;
    std::span<int> byEst = scratchIndices(tasks.size()), byLct = scratchIndices(tasks.size());
    EnergyChains chains(tasks, findsEdges);
    for (bool edgeFound = true; edgeFound;) {
      edgeFound = false;
      if (findsEdges) quicksort(byEst, [&](int a, int b) { return tasks.est(a) > tasks.est(b); });
      if (!chains.lowerPhase(byEst, edgeFound)) return PropFailed;
      if (findsEdges) {
        tasks.refresh();
        quicksort(byLct, [&](int a, int b) { return tasks.lct(a) < tasks.lct(b); });
      }
      if (!chains.upperPhase(byLct, edgeFound)) return PropFailed;
      if (!findsEdges) break;
      tasks.refresh();
    }
    if (findsEdges && !settlePairs(tasks)) return PropFailed;
    return profilePass(tasks) ? tasks.leave() : PropFailed;
  }

 private:
  int edgeFinding_;  // Only 1 turns edge finding on.
};

}  // namespace

BuiltinStatus BIschedCpIterateCap(TermWord* x, const int* locations) {
  return imposeOnEachResource(BIschedCpIterateCap, x, locations, ResourceKind::CumulativeWithSwitch,
                              [](const TaskList& tasks, int edgeFinding) -> Propagator* {
                                return new CpIterateCapPropagator(tasks, edgeFinding);
                              });
}
