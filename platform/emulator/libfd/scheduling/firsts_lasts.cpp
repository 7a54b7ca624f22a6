// Schedule.firstsLasts: what a distribution strategy needs to order the tasks of unary resources one resource
// at a time. The strategy puts requests dist(Choice Answer) on a stream; the propagator marks the task that
// the strategy has just placed, picks the most critical resource when it has none, and answers which of its
// tasks can still come first or last: Kind#Candidates#Remaining#Resource, or finished. It narrows nothing,
// and waits for the stream alone.
#include <vector>

#include "constraints/stream_view.h"
#include "constraints/vectors.h"
#include "libfd/scheduling/builtins.h"
#include "libfd/scheduling/profiles.h"
#include "libfd/scheduling/task_arguments.h"
#include "libfd/scheduling/tasks.h"
#include "terms/record.h"

namespace {

struct Window {
  int64_t est, lst, duration;
  int64_t ect() const { return est + duration; }
  int64_t lct() const { return lst + duration; }
};

// The two largest of some values, counted with their repeats.
struct Largest2 {
  void add(int64_t value) {
    if (value > first) {
      second = std::exchange(first, value);
    } else {
      second = std::max(second, value);
    }
  }
  // The largest of the others when one of the values is left out.
  int64_t without(int64_t value) const { return value == first ? second : first; }

  int64_t first, second;
};

class FirstsLastsPropagator : public PropagatorOf<FirstsLastsPropagator, firstsLastsProfile> {
 public:
  FirstsLastsPropagator(const TaskList& tasks, TermWord stream, int mode)
      : starts_(TermArray::copyOf(tasks.starts)),
        durations_(IntArray::copyOf(tasks.durations)),
        counts_(IntArray::copyOf(tasks.counts)),
        taskDone_(tasks.size()),
        resourceDone_(counts_.size()),
        mode_(mode),
        stream_(stream) {
    // A resource without tasks has nothing to order.
    for (int r = 0; r < counts_.size(); ++r) resourceDone_[r] = counts_[r] == 0;
  }

  void updateHeapRefs(bool /*collecting*/) override {
    collectFields(starts_, durations_, counts_, taskDone_, resourceDone_, stream_);
  }
  TermWord getParameters() const override { return makeParameters(stream_); }

  PropagateResult propagate() override {
    StreamView stream(stream_);
    for (TermWord message; (message = stream.get());) {
      if (!serve(qx_deref(message))) return PropFailed;
    }
    if (!stream.isValid()) return PropFailed;
    stream_ = stream.tail();
    return stream.leave() ? PropSleep : PropEntailed;
  }

 private:
  int firstOf(int r) const {
    int first = 0;
    for (int before = 0; before < r; ++before) first += counts_[before];
    return first;
  }

  // The windows of the tasks of a resource, as their starts are now.
  std::span<Window> windowsOf(int r) const {
    const int first = firstOf(r);
    const std::span<Window> windows = scratchArray<Window>(counts_[r]);
    for (int t = 0; t < counts_[r]; ++t) {
      const FdVarView start(starts_[first + t], ViewMode::Ask);
      windows[t] = {start->min(), start->max(), durations_[first + t]};
    }
    return windows;
  }

  bool isPlaced(int r, int t) const { return taskDone_[firstOf(r) + t] != 0; }

  // dist(nil Answer) or dist(N#... Answer), N being the task just placed on the current resource.
  bool serve(TermWord message) {
    if (!qx_isTuple(message, atoms::dist) || RecordView(message).width() < 2) return false;
    const TermWord choice = qx_deref(RecordView(message)[0]);
    const bool isChoice = qx_isTuple(choice, atoms::hash) && qx_isSmallInt(qx_deref(RecordView(choice)[0]));
    if (!isChoice && choice != atoms::nil) return false;
    if (current_ < 0) {
      choose();
    } else {
      const int placed = isChoice ? qx_smallIntValue(qx_deref(RecordView(choice)[0])) : -1;
      if (placed < 0 || placed >= counts_[current_]) return false;
      taskDone_[firstOf(current_) + placed] = 1;
      bool isDone = true;
      for (int t = 0; t < counts_[current_]; ++t) isDone = isDone && isPlaced(current_, t);
      if (isDone) {
        resourceDone_[current_] = 1;
        current_ = -1;
        choose();
      }
    }
    const TermWord reply = current_ < 0 ? atoms::finished : answer();
    if (!reply) return false;
    return answerRequest(RecordView(message)[1], reply);
  }

  // The resource whose tasks leave the least room in some interval, then the least room overall.
  void choose() {
    if (counts_.size() == 1) {
      current_ = resourceDone_[0] ? -1 : 0;
      return;
    }
    int64_t bestSlack = 0, bestSpread = 0;
    for (int r = 0; r < counts_.size(); ++r) {
      if (resourceDone_[r]) continue;
      const std::span<const Window> windows = windowsOf(r);
      const int64_t slack = slackOf(windows), spread = spreadOf(windows);
      if (current_ < 0 || slack < bestSlack || (slack == bestSlack && spread < bestSpread)) {
        current_ = r;
        bestSlack = slack;
        bestSpread = spread;
      }
    }
  }

  static int64_t slackOf(std::span<const Window> windows) {
    int64_t slack = fdSup;
    for (const Window& first : windows) {
      for (const Window& last : windows) {
        if (first.est > last.est || first.lct() > last.lct()) continue;
        int64_t inside = 0;
        for (const Window& task : windows) {
          if (first.est <= task.est && task.lct() <= last.lct()) inside += task.duration;
        }
        slack = std::min(slack, last.lct() - first.est - inside);
      }
    }
    return slack;
  }

  static int64_t spreadOf(std::span<const Window> windows) {
    int64_t minEst = fdSup, maxLct = 0, total = 0;
    for (const Window& task : windows) {
      minEst = std::min(minEst, task.est);
      maxLct = std::max(maxLct, task.lct());
      total += task.duration;
    }
    return maxLct - minEst - total;
  }

  // Kind#Candidates#Remaining#Resource over the tasks of the current resource not yet placed, or 0 when some
  // of them can come neither first nor last.
  TermWord answer() const {
    const std::span<const Window> windows = windowsOf(current_);
    std::vector<int> open, firsts, lasts;
    int64_t total = 0;
    Largest2 lct{-1, -1}, negatedEst{-fdSup, -fdSup};
    for (int t = 0; t < counts_[current_]; ++t) {
      if (isPlaced(current_, t)) continue;
      open.push_back(t);
      total += windows[t].duration;
      lct.add(windows[t].lct());
      negatedEst.add(-windows[t].est);
    }
    for (const int t : open) {
      if (total <= lct.without(windows[t].lct()) - windows[t].est) firsts.push_back(t);
      if (total <= windows[t].lct() + negatedEst.without(-windows[t].est)) lasts.push_back(t);
    }
    if (open.size() > 1 && (firsts.empty() || lasts.empty())) return 0;

    bool areFirsts = true;
    if (open.size() == 1) {
      firsts = open;
    } else if (mode_ == 0 && firsts.size() != lasts.size()) {
      areFirsts = lasts.size() > firsts.size();
    } else if (firsts.size() == 1 || lasts.size() == 1) {
      areFirsts = firsts.size() == 1;
    } else if (mode_ == 1 || mode_ == 2) {
      areFirsts = mode_ == 1;
    } else {
      areFirsts = separatesFirsts(windows, firsts, lasts);
    }
    ListBuilder candidates, remaining;
    for (const int t : areFirsts ? firsts : lasts) candidates.add(qx_makeSmallInt(t));
    for (auto t = open.rbegin(); t != open.rend(); ++t) remaining.add(qx_makeSmallInt(*t));
    return qx_makeTuple(atoms::hash, {areFirsts ? atoms::firsts : atoms::lasts, candidates.finish(),
                                      remaining.finish(), qx_makeSmallInt(current_)});
  }

  // Whether the two best first candidates lie further apart than the two best last ones.
  static bool separatesFirsts(std::span<const Window> windows, std::vector<int> firsts,
                              std::vector<int> lasts) {
    const auto byStart = [&](int a, int b) {
      return std::pair(windows[a].est, windows[a].lst) < std::pair(windows[b].est, windows[b].lst);
    };
    const auto byEnd = [&](int a, int b) {
      return std::pair(windows[a].lct(), windows[a].ect()) > std::pair(windows[b].lct(), windows[b].ect());
    };
    std::ranges::partial_sort(firsts, firsts.begin() + 2, byStart);
    std::ranges::partial_sort(lasts, lasts.begin() + 2, byEnd);
    return std::abs(windows[lasts[0]].lct() - windows[lasts[1]].lct()) <
           std::abs(windows[firsts[0]].est - windows[firsts[1]].est);
  }

  TermArray starts_;
  IntArray durations_;
  IntArray counts_;  // Of the tasks of each resource, which follow each other in the arrays.
  IntArray taskDone_, resourceDone_;
  int mode_;
  int current_ = -1;  // The resource being ordered.
  TermWord stream_;
};

}  // namespace

BuiltinStatus BIschedFirstsLasts(TermWord* x, const int* locations) {
  PropagatorCall call(BIschedFirstsLasts, x, locations, 5, QX_STRATEGY_TYPES);
  BuiltinStatus status = StatusProceed;
  const std::optional<TaskList> tasks = checkStrategyCall(call, status);
  return tasks ? call.impose(new FirstsLastsPropagator(*tasks, call[3], call.integer(4))) : status;
}
