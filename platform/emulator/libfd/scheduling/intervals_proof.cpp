// Schedule.taskIntervalsProof: task intervals on unary resources, serving a distribution strategy that orders
// pairs of tasks. Each request dist(Decision Answer) reports the order that the strategy chose last. The
// propagator then checks every interval of every resource for overload, enforces the orders that an interval
// forces (a task that must come first or last, kept by a spawned precedence), and answers a pair of tasks of
// the most critical interval that still leaves a choice: R#A#B, A to come before B in the strategy's first
// branch, or -1 when no interval leaves one. The orders known are kept as bits, so that they are not offered
// again. It waits for the stream alone.
#include <cstdio>
#include <optional>
#include <vector>

#include "constraints/stream_view.h"
#include "constraints/vectors.h"
#include "libfd/order.h"
#include "libfd/scheduling/builtins.h"
#include "libfd/scheduling/profiles.h"
#include "libfd/scheduling/task_arguments.h"
#include "libfd/scheduling/tasks.h"
#include "terms/record.h"

namespace {

// An interval of a resource: from the earliest start of task i to the latest end of task j, and the tasks
// inside.
struct Interval {
  int i, j;
  int64_t start, end, total;
  std::vector<int> tasks;

  int64_t slack() const { return end - start - total; }
};

// An order that an interval forced: `before` precedes `after` on resource r.
struct Order {
  int r, before, after;
};

// The precedence that keeps such an order: the start `before` plus its duration is at most `after`.
struct Spawn {
  TermWord before, after;
  int duration;
};

class TaskIntervalsProofPropagator
    : public PropagatorOf<TaskIntervalsProofPropagator, taskIntervalsProofProfile> {
 public:
  TaskIntervalsProofPropagator(const TaskList& tasks, TermWord projectEnd, TermWord stream, int flag)
      : starts_(TermArray::copyOf(tasks.starts)),
        durations_(IntArray::copyOf(tasks.durations)),
        counts_(IntArray::copyOf(tasks.counts)),
        maxTasks_(counts_.empty() ? 0 : *std::ranges::max_element(counts_)),
        precedences_(static_cast<int>((int64_t{counts_.size()} * maxTasks_ * maxTasks_ + 31) / 32)),
        projectEnd_(projectEnd),
        flag_(flag),
        stream_(stream) {}

  void updateHeapRefs(bool /*collecting*/) override {
    collectFields(starts_, durations_, counts_, precedences_, projectEnd_, stream_);
  }
  TermWord getParameters() const override { return makeParameters(stream_); }

  PropagateResult propagate() override;

 private:
  class Run;

  int64_t bitOf(int r, int a, int b) const {
    const int64_t resources = counts_.size();
    return r + a * resources + b * resources * maxTasks_;
  }
  bool precedes(int r, int a, int b) const {
    const int64_t bit = bitOf(r, a, b);
    return (static_cast<uint32_t>(precedences_[bit >> 5]) >> (bit & 31) & 1) != 0;
  }
  void notePrecedence(int r, int a, int b) {
    const int64_t bit = bitOf(r, a, b);
    precedences_[bit >> 5] |= static_cast<int>(uint32_t{1} << (bit & 31));
  }

  TermArray starts_;  // Resource after resource.
  IntArray durations_;
  IntArray counts_;  // Of the tasks of each resource.
  int maxTasks_;
  IntArray precedences_;  // A bit for each resource and two of its tasks: the first precedes the second.
  TermWord projectEnd_;
  int flag_;  // Which of two ways of scoring.
  TermWord stream_;
};

// One run: the views of all starts stay open over all the requests that it serves.
class TaskIntervalsProofPropagator::Run {
 public:
  explicit Run(TaskIntervalsProofPropagator& self)
      : self_(self),
        views_(self.starts_),
        projectEnd_(self.projectEnd_),
        est_(scratchArray<int64_t>(self.starts_.size())),
        lst_(scratchArray<int64_t>(self.starts_.size())) {
    first_.push_back(0);
    for (const int count : self.counts_) first_.push_back(first_.back() + count);
  }

  PropagateResult serveAll() {
    StreamView stream(self_.stream_);
    for (TermWord request; (request = stream.get());) {
      if (!serve(qx_deref(request))) return PropFailed;
    }
    if (!stream.isValid()) return PropFailed;
    self_.stream_ = stream.tail();
    views_.leave();
    projectEnd_.leave();
    // Only a run that succeeds leaves constraints behind.
    for (const Spawn& order : spawns_) {
      addSpawnVar(FdEvent::Bounds, order.after);
      addSpawnVar(FdEvent::Bounds, order.before);
      spawn(new LessEqOffPropagator(order.before, order.after, -order.duration));
    }
    return stream.leave() ? PropSleep : PropEntailed;
  }

 private:
  // Task t of resource r.
  int flat(int r, int t) const { return first_[r] + t; }
  int64_t dur(int t) const { return self_.durations_[flat(r_, t)]; }
  int64_t est(int t) const { return est_[flat(r_, t)]; }
  int64_t lst(int t) const { return lst_[flat(r_, t)]; }
  int64_t lct(int t) const { return lst(t) + dur(t); }
  FiniteDomain& domain(int t) const { return *views_[flat(r_, t)]; }
  TermWord startOf(int t) const { return self_.starts_[flat(r_, t)]; }

  bool serve(TermWord request) {
    if (!qx_isTuple(request, atoms::dist) || RecordView(request).width() < 2) return false;
    for (int t = 0; t < self_.starts_.size(); ++t) {
      est_[t] = views_[t]->min();
      lst_[t] = views_[t]->max();
    }
    if (!noteDecision(qx_deref(RecordView(request)[0]))) return false;
    const std::optional<TermWord> reply = answer();
    if (!reply) return false;
    return answerRequest(RecordView(request)[1], *reply);
  }

  // nil, or R#T1#T2: T1 precedes T2 on resource R.
  bool noteDecision(TermWord decision) {
    if (decision == atoms::nil) return true;
    if (!qx_isProperRecord(decision) || !qx_isTuple(decision)) {
      std::fputs(" no Tuple \n", stdout);
      return false;
    }
    if (!qx_isTuple(decision, atoms::hash)) {
      std::fputs("not nil\n", stdout);
      return false;
    }
    const RecordView fields(decision);
    int values[3];
    for (uint32_t index = 0; index < 3; ++index) {
      const TermWord field = index < fields.width() ? qx_deref(fields[index]) : 0;
      if (!field || !qx_isSmallInt(field)) return false;
      values[index] = qx_smallIntValue(field);
    }
    const auto [r, before, after] = values;
    if (r < 0 || r >= self_.counts_.size()) return false;
    const int count = self_.counts_[r];
    if (before < 0 || before >= count || after < 0 || after >= count) return false;
    self_.notePrecedence(r, before, after);
    return true;
  }

  // The answer to a request, or nothing on failure.
  std::optional<TermWord> answer() {
    projectEndMin_ = projectEnd_->min();
    orders_.clear();
    best_.reset();
    for (r_ = 0; r_ < self_.counts_.size(); ++r_) {
      if (!propagateResource()) return std::nullopt;
    }
    if (!best_) return qx_makeSmallInt(-1);
    r_ = chosenResource_;
    const Interval& chosen = chosen_;
    std::vector<int> firsts = firstsOf(chosen), lasts = lastsOf(chosen);
    for (const Order& order : orders_) self_.notePrecedence(order.r, order.before, order.after);
    const bool goesFirst = self_.flag_ == 0 ? firsts.size() < lasts.size() : firsts.size() <= lasts.size();
    const auto [a, b] = goesFirst ? pairFirst(chosen, firsts) : pairLast(chosen, lasts);
    const bool swaps = orderScore(a, b, true) < orderScore(a, b, false);
    return qx_makeTuple(
        atoms::hash, {qx_makeSmallInt(r_), qx_makeSmallInt(swaps ? b : a), qx_makeSmallInt(swaps ? a : b)});
  }

  // The tasks of the interval other than i that could come first, and those other than j that could come
  // last, which no known order excludes.
  std::vector<int> firstsOf(const Interval& interval) const {
    std::vector<int> firsts;
    for (const int t : interval.tasks) {
      if (t != interval.i && est(t) <= interval.end - interval.total && !self_.precedes(r_, interval.i, t))
        firsts.push_back(t);
    }
    return firsts;
  }
  std::vector<int> lastsOf(const Interval& interval) const {
    std::vector<int> lasts;
    for (const int t : interval.tasks) {
      if (t != interval.j && interval.start + interval.total <= lct(t) && !self_.precedes(r_, t, interval.j))
        lasts.push_back(t);
    }
    return lasts;
  }

  bool propagateResource() {
    const int n = self_.counts_[r_];
    std::optional<Wide> candidateScore, minSlack;
    int64_t candidateSlack = 0, candidateM = 0;
    Interval interval{}, candidate{};
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        interval = {i, j, est(i), lct(j), 0, {}};
        if (est(j) >= est(i) && lct(j) >= lct(i)) {
          for (int t = 0; t < n; ++t) {
            if (est(t) < interval.start || lct(t) > interval.end) continue;
            interval.tasks.push_back(t);
            interval.total += dur(t);
          }
        }
        if (!interval.tasks.empty() && interval.slack() < 0) return false;
        if (interval.tasks.size() < 2) continue;
        minSlack = std::min(minSlack.value_or(interval.slack()), Wide{interval.slack()});
        const std::vector<int> firsts = firstsOf(interval), lasts = lastsOf(interval);
        if (firsts.empty()) {
          if (!mustComeFirst(interval)) return false;
        } else if (lasts.empty()) {
          if (!mustComeLast(interval)) return false;
        } else {
          const int64_t m = static_cast<int64_t>(std::min(firsts.size(), lasts.size())) + 1;
          const Wide score = Wide{interval.slack()} * m;
          if (!candidateScore || score < *candidateScore) {
            candidateScore = score;
            candidateSlack = interval.slack();
            candidateM = m;
            candidate = interval;
          }
        }
      }
    }
    if (!candidateScore) return true;
    const Wide value = Wide{candidateSlack} * *minSlack * std::min<int64_t>(candidateM, 4);
    if (!best_ || value < *best_) {
      best_ = value;
      chosenResource_ = r_;
      chosen_ = candidate;
    }
    return true;
  }

  // No other task of the interval can come first, so i comes before all of them.
  bool mustComeFirst(const Interval& interval) {
    const int i = interval.i;
    for (const int t : interval.tasks) {
      if (t == i || self_.precedes(r_, i, t)) continue;
      if (!precede(i, t)) return false;
    }
    return interval.end - interval.total >= lst(i) || domain(i).keepAtMost(interval.end - interval.total);
  }

  bool mustComeLast(const Interval& interval) {
    const int j = interval.j;
    for (const int t : interval.tasks) {
      if (t == j || self_.precedes(r_, t, j)) continue;
      if (!precede(t, j)) return false;
    }
    const int64_t earliest = interval.start + interval.total - dur(j);
    return est(j) >= earliest || domain(j).keepAtLeast(earliest);
  }

  // Task a precedes task b from now on.
  bool precede(int a, int b) {
    orders_.push_back({r_, a, b});
    if (!domain(b).keepAtLeast(est(a) + dur(a)) || !domain(a).keepAtMost(lst(b) - dur(a))) return false;
    spawns_.push_back({startOf(a), startOf(b), static_cast<int>(dur(a))});
    return true;
  }

  // How much of a window of width w is left when p of it is taken; p = 0 is worth the project's end.
  int64_t sigma(int64_t w, int64_t p) const {
    p = std::max<int64_t>(p, 0);
    if (p == 0) return projectEndMin_;
    if (w - p < 0) return 0;
    return (w - p) * (w - p) / w;
  }

  // How far the candidates of the direction lie from its edge of the interval.
  int64_t baseScore(const Interval& interval, int64_t distance) const {
    const int64_t slack = interval.slack();
    if (distance == 0) return projectEndMin_;
    if (slack - distance < 0) return 0;
    return self_.flag_ == 0 ? (slack - distance) * (slack - distance) / slack : distance * distance / slack;
  }

  int64_t combine(int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t base) const {
    if (self_.flag_ == 0) return std::max(std::min(a1, a2), std::min({a3, a4, base}));
    return std::min(std::max(a1, a2), std::max({a3, a4, base}));
  }

  // Task i of the interval before the best of the tasks that could come first.
  std::pair<int, int> pairFirst(const Interval& interval, const std::vector<int>& firsts) const {
    const int i = interval.i;
    int64_t nearest = fdSup;
    for (const int t : firsts) nearest = std::min(nearest, est(t));
    const int64_t base = baseScore(interval, nearest - interval.start);
    const int64_t wI = lst(i) - interval.start;
    return {i, bestOf(firsts, [&](int t) {
              const int64_t wT = lst(t) - est(t);
              return combine(sigma(wI, lct(i) - lst(t)), sigma(wT, interval.start + dur(i) - est(t)),
                             sigma(wT, lct(t) - lst(i)), sigma(wI, est(t) + dur(t) - interval.start), base);
            })};
  }

  std::pair<int, int> pairLast(const Interval& interval, const std::vector<int>& lasts) const {
    const int j = interval.j;
    int64_t furthest = 0;
    for (const int t : lasts) furthest = std::max(furthest, lct(t));
    const int64_t base = baseScore(interval, interval.end - furthest);
    const int64_t wJ = lst(j) - est(j);
    return {bestOf(lasts,
                   [&](int t) {
                     const int64_t wT = lst(t) - est(t);
                     return combine(sigma(wT, lct(t) - lst(j)), sigma(wJ, est(t) + dur(t) - est(j)),
                                    sigma(wJ, lct(j) - lst(t)), sigma(wT, est(j) + dur(j) - est(t)), base);
                   }),
            j};
  }

  // The first task of the smallest score.
  static int bestOf(const std::vector<int>& tasks, const auto& score) {
    int best = tasks.front();
    int64_t bestScore = score(best);
    for (const int t : tasks) {
      if (const int64_t s = score(t); s < bestScore) std::tie(best, bestScore) = std::pair(t, s);
    }
    return best;
  }

  // What is left for a to come first (or b, when not `aFirst`).
  int64_t orderScore(int a, int b, bool aFirst) const {
    const int64_t wA = lst(a) - est(a), wB = lst(b) - est(b);
    const int64_t x = aFirst ? sigma(wA, lct(a) - lst(b)) : sigma(wB, lct(b) - lst(a));
    const int64_t y = aFirst ? sigma(wB, est(a) + dur(a) - est(b)) : sigma(wA, est(b) + dur(b) - est(a));
    return self_.flag_ == 0 ? std::min(x, y) : std::max(x, y);
  }

  TaskIntervalsProofPropagator& self_;
  FdViews views_;
  FdVarView projectEnd_;
  std::span<int64_t> est_, lst_;  // Of every task, as each request finds them.
  std::vector<int> first_;        // The first task of each resource.
  int r_ = 0;                     // The resource at hand.
  int64_t projectEndMin_ = 0;
  std::vector<Order> orders_;  // Forced while serving this request.
  std::vector<Spawn> spawns_;  // The precedences that keep the orders forced in this run.
  std::optional<Wide> best_;
  int chosenResource_ = 0;
  Interval chosen_{};
};

PropagateResult TaskIntervalsProofPropagator::propagate() { return Run(*this).serveAll(); }

}  // namespace

BuiltinStatus BIschedTaskIntervalsProof(TermWord* x, const int* locations) {
  PropagatorCall call(BIschedTaskIntervalsProof, x, locations, 5, QX_STRATEGY_TYPES);
  BuiltinStatus status = StatusProceed;
  const std::optional<TaskList> tasks = checkStrategyCall(call, status);
  if (!tasks) return status;
  const TermWord projectEnd = qx_recordField(call[1], atoms::pe);
  if (!projectEnd) return call.typeError(0, missingTaskMessage(false));
  return call.impose(new TaskIntervalsProofPropagator(*tasks, projectEnd, call[3], call.integer(4)));
}
