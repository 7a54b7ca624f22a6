// Schedule.taskIntervals and Schedule.cumulativeTI: reasoning on all task intervals. For every two tasks a
// and b, the interval runs from a's earliest start to b's latest end and holds the tasks inside that window.
// It must not be overloaded, and every task k is tested against it: whether k can come first or last among
// its tasks, and where that leaves k. Sweeps repeat until one changes nothing; each reads the table as it
// was at its start.
//
// An interval is used as soon as it is built, since its rules narrow the views only and no later interval
// of the sweep sees that: so the sweep needs no table of all intervals.
#include "libfd/scheduling/builtins.h"
#include "libfd/scheduling/profiles.h"
#include "libfd/scheduling/resource_shapes.h"

namespace {

// The largest and second largest of some values, and which task gave the largest.
struct Top2 {
  void add(int64_t value, int task) {
    if (value > first) {
      second = std::exchange(first, value);
      task_ = task;
    } else {
      second = std::max(second, value);
    }
  }
  int64_t without(int task) const { return task == task_ ? second : first; }

  int64_t first, second;
  int task_ = -1;
};

// On a unary resource.
class UnarySweep {
 public:
  explicit UnarySweep(TaskRun& tasks) : t_(tasks) {}

  bool isUsable() const { return count_ >= 2; }

  bool scan(int a, int b) {
    est_ = t_.est(a);
    lct_ = t_.lct(b);
    lctOthers_ = a == b ? 0 : t_.lct(a);
    estOthers_ = a == b ? fdSup : t_.est(b);
    sum_ = 0;
    count_ = 0;
    maxLst_ = {0, 0};  // Negated ects, so that the largest is the smallest ect.
    minEct_ = {-fdSup, -fdSup};
    maxEct_ = 0;
    minLst_ = fdSup;
    if (t_.est(a) > t_.est(b) || t_.lct(a) > t_.lct(b)) return true;
    int64_t overlap = 0;
    for (int k = 0; k < t_.size(); ++k) {
      if (!t_.isInside(k, est_, lct_)) {
        overlap += t_.minimalOverlap(k, est_, lct_);
        continue;
      }
      sum_ += t_.duration(k);
      ++count_;
      maxEct_ = std::max(maxEct_, t_.ect(k));
      minLst_ = std::min(minLst_, t_.lst(k));
      maxLst_.add(t_.lst(k), k);
      minEct_.add(-t_.ect(k), k);
      if (k != a && k != b) {
        lctOthers_ = std::max(lctOthers_, t_.lct(k));
        estOthers_ = std::min(estOthers_, t_.est(k));
      }
    }
    return count_ == 0 || lct_ - est_ >= sum_ + overlap;
  }

  // For every task t of the interval but k.
  bool forOthers(int k, const auto& narrow) const {
    for (int other = 0; other < t_.size(); ++other) {
      if (other != k && t_.isInside(other, est_, lct_) && !narrow(other)) return false;
    }
    return true;
  }

  bool applyRules(int a, int b, int k, bool& changed) {
    const bool inside = t_.isInside(k, est_, lct_);
    const int64_t d = t_.duration(k);
    const int64_t with = inside ? sum_ : sum_ + d, without = with - d;
    const int64_t e = inside && k == a ? estOthers_ : est_;
    const int64_t l = inside && k == b ? lctOthers_ : lct_;
    const int64_t maxLstO = maxLst_.without(inside ? k : -1), minEctO = -minEct_.without(inside ? k : -1);
    const bool cannotBeFirst = l - t_.est(k) < with, cannotBeLast = t_.lct(k) - e < with;
    const auto narrowed = [&](bool holds) {
      changed = true;
      return holds;
    };

    if (l - e < with || t_.ect(k) > maxLstO || t_.lst(k) < minEctO) {  // k cannot run between two others.
      if (cannotBeFirst) {
        const int64_t bound = inside ? e + without : std::max(maxEct_, e + without);
        if (t_.est(k) < bound && !narrowed(t_.keepAtLeast(k, bound))) return false;
        const bool holds = forOthers(k, [&](int other) {
          const int64_t latest = t_.lst(k) - t_.duration(other);
          return t_.lst(other) <= latest || narrowed(t_.keepAtMost(other, latest));
        });
        if (!holds) return false;
      }
      if (cannotBeLast) {
        const int64_t bound = inside ? l - without - d : std::min(minLst_, l - without - d);
        if (t_.lst(k) > bound && !narrowed(t_.keepAtMost(k, bound))) return false;
        const bool holds = forOthers(k, [&](int other) {
          return t_.est(other) >= t_.ect(k) || narrowed(t_.keepAtLeast(other, t_.ect(k)));
        });
        if (!holds) return false;
      }
      return true;
    }
    if (cannotBeFirst && t_.est(k) < e + t_.duration(a) && t_.est(k) < minEctO &&
        !narrowed(t_.keepAtLeast(k, minEctO)))
      return false;
    if (cannotBeLast && t_.lct(k) > l - t_.duration(b) && t_.lct(k) > maxLstO &&
        !narrowed(t_.keepAtMost(k, maxLstO - d)))
      return false;
    return true;
  }

 private:
  TaskRun& t_;
  int64_t est_ = 0, lct_ = 0, lctOthers_ = 0, estOthers_ = 0, sum_ = 0, maxEct_ = 0, minLst_ = 0;
  int count_ = 0;
  Top2 maxLst_{}, minEct_{};
};

// On a cumulative resource, with energies.
class CumulativeSweep {
 public:
  explicit CumulativeSweep(TaskRun& tasks) : t_(tasks) {}

  bool isUsable() const { return !isEmpty_; }

  bool scan(int a, int b) {
    est_ = t_.est(a);
    lct_ = t_.lct(b);
    estOthers_ = t_.est(b);
    lctOthers_ = t_.lct(a);
    energy_ = outside_ = 0;
    isEmpty_ = true;
    if (t_.est(a) > t_.est(b) || t_.lct(a) > t_.lct(b)) return true;
    for (int k = 0; k < t_.size(); ++k) {
      if (!t_.isInside(k, est_, lct_)) {
        outside_ += Energy{t_.use(k)} * t_.minimalOverlap(k, est_, lct_);
        continue;
      }
      isEmpty_ = false;
      energy_ += t_.energy(k);
      if (k != a && k != b) {
        estOthers_ = std::min(estOthers_, t_.est(k));
        lctOthers_ = std::max(lctOthers_, t_.lct(k));
      }
    }
    return isEmpty_ || !isOverloaded(t_, est_, lct_, energy_ + outside_);
  }

  bool applyRules(int a, int b, int k, bool& changed) {
    const TaskRun& t = t_;
    const bool inside = t.isInside(k, est_, lct_);
    const int64_t e = inside && k == a ? estOthers_ : est_;
    const int64_t l = inside && k == b && k != a ? lctOthers_ : lct_;
    Energy with = inside ? energy_ : energy_ + t.energy(k), without = with - t.energy(k);
    if (!inside) {
      const Energy others = outside_ - Energy{t.use(k)} * t.minimalOverlap(k, e, l);
      with += others;
      without += others;
    }
    if (!isOverloaded(t, e, l, with) || t.use(k) <= 0) return true;
    const Energy rest = without - Energy{t.capacity() - t.use(k)} * (l - e);
    if (rest <= 0) return true;
    const int64_t shift = ceilQuotient(rest, t.use(k));
    if (isOverloaded(t, e, t.lct(k), with) && t.lct(k) > l - shift) {  // k first.
      changed = true;
      if (!t.keepAtMost(k, l - shift - t.duration(k))) return false;
    }
    if (isOverloaded(t, t.est(k), l, with) && t.est(k) < e + shift) {  // k last.
      changed = true;
      if (!t.keepAtLeast(k, e + shift)) return false;
    }
    return true;
  }

 private:
  TaskRun& t_;
  int64_t est_ = 0, lct_ = 0, estOthers_ = 0, lctOthers_ = 0;
  Energy energy_ = 0, outside_ = 0;
  bool isEmpty_ = true;
};

// A sweep builds the interval of a and b (false when it is overloaded), and applies the rules of every task
// to an interval that is usable.
template <class Sweep>
bool sweepUntilStable(TaskRun& tasks) {
  Sweep sweep(tasks);
  const int n = tasks.size();
  for (bool changed = true; changed; tasks.refresh()) {
    changed = false;
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        if (!sweep.scan(a, b)) return false;
        for (int k = 0; k < n && sweep.isUsable(); ++k) {
          if (!sweep.applyRules(a, b, k, changed)) return false;
        }
      }
    }
  }
  return true;
}

class TaskIntervalsPropagator
    : public PropagatorOf<TaskIntervalsPropagator, taskIntervalsProfile, UnaryResource> {
 public:
  explicit TaskIntervalsPropagator(const TaskList& tasks) : PropagatorOf(tasks, TaskOrder::AsGiven) {}

  PropagateResult propagate() override {
    if (xs_.empty()) return PropEntailed;
    TaskRun tasks = openRun();
    return sweepUntilStable<UnarySweep>(tasks) && settlePairs(tasks) ? tasks.leave() : PropFailed;
  }
};

class CumulativeTIPropagator
    : public PropagatorOf<CumulativeTIPropagator, cumulativeTIProfile, CumulativeResource> {
 public:
  explicit CumulativeTIPropagator(const TaskList& tasks) : PropagatorOf(tasks, TaskOrder::ByEnergy) {}

  PropagateResult propagate() override {
    if (xs_.empty()) return PropEntailed;
    TaskRun tasks = openRun();
    const bool holds = pairwisePass(tasks, /*removesHoles=*/true) != PassResult::Failed &&
                       sweepUntilStable<CumulativeSweep>(tasks) &&
                       settlePairs(tasks, /*removesHoles=*/true) && profilePass(tasks);
    return holds ? tasks.leave() : PropFailed;
  }
};

}  // namespace

BuiltinStatus BIschedTaskIntervals(TermWord* x, const int* locations) {
  return imposeOnEachResource(
      BIschedTaskIntervals, x, locations, ResourceKind::Unary,
      [](const TaskList& tasks, int) -> Propagator* { return new TaskIntervalsPropagator(tasks); });
}

BuiltinStatus BIschedCumulativeTI(TermWord* x, const int* locations) {
  return imposeOnEachResource(
      BIschedCumulativeTI, x, locations, ResourceKind::Cumulative,
      [](const TaskList& tasks, int) -> Propagator* { return new CumulativeTIPropagator(tasks); });
}
