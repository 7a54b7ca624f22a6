// Schedule.cpIterateCapUp: between the earliest start and the latest end of its tasks, the tasks that can
// run at a time must be able to supply at least the capacity there. A stretch that the others cannot cover
// without a task forces that task to cover it.
//
// Supply is judged over the current windows, so a stretch may be found uncoverable that a later choice
// would not leave so.
#include "libfd/scheduling/builtins.h"
#include "libfd/scheduling/profiles.h"
#include "libfd/scheduling/resource_shapes.h"

namespace {

struct Window {
  int64_t start, end, use;
};

struct Segment {
  int64_t from, to, supply;
};

class CpIterateCapUpPropagator
    : public PropagatorOf<CpIterateCapUpPropagator, cpIterateCapUpProfile, CumulativeResource> {
 public:
  explicit CpIterateCapUpPropagator(const TaskList& tasks) : PropagatorOf(tasks, TaskOrder::ByEnergy) {}

  PropagateResult propagate() override {
    if (xs_.empty()) return PropEntailed;
    TaskRun tasks = openRun();
    const int n = tasks.size();
    const std::span<Window> windows = scratchArray<Window>(n + 1);
    const std::span<int64_t> events = scratchArray<int64_t>(2 * (n + 1));
    const std::span<Segment> segments = scratchArray<Segment>(2 * (n + 1));
    for (bool moved = true; moved;) {
      int64_t minEst = fdSup, maxLct = 0;
      for (int i = n - 1; i >= 0; --i) {
        windows[n - 1 - i] = {tasks.est(i), tasks.lct(i), tasks.use(i)};
        minEst = std::min(minEst, tasks.est(i));
        maxLct = std::max(maxLct, tasks.lct(i));
      }
      windows[n] = {minEst, maxLct, 0};
      quicksort(windows, [](const Window& a, const Window& b) { return a.start < b.start; });
      for (int w = 0; w <= n; ++w) {
        events[2 * w] = windows[w].start;
        events[2 * w + 1] = windows[w].end;
      }
      quicksort(events, std::less<int64_t>());

      int segmentCount = 0;
      for (size_t e = 0; e + 1 < events.size(); ++e) {
        const int64_t from = events[e], to = events[e + 1];
        if (from == to) continue;
        int64_t supply = 0;
        for (int w = 0; w <= n && windows[w].start <= to; ++w) {
          if (windows[w].start <= from && windows[w].end >= to) supply += windows[w].use;
        }
        if (supply < cap_) return PropFailed;
        segments[segmentCount++] = {from, to, supply};
      }
      moved = false;
      for (int i = 0; i < n; ++i) {
        if (!cover(tasks, i, segments.first(segmentCount), moved)) return PropFailed;
      }
    }
    return tasks.leave();
  }

 private:
  // Task i must run over each segment of its window that the others cannot supply without it.
  bool cover(TaskRun& tasks, int i, std::span<const Segment> segments, bool& moved) const {
    const int64_t est = tasks.est(i), lct = tasks.lct(i), duration = tasks.duration(i);
    for (const Segment& segment : segments) {
      if (segment.supply - tasks.use(i) >= cap_ || segment.from < est || lct < segment.to) continue;
      if (duration < segment.to - segment.from) return false;
      if (!tasks.keepBetween(i, segment.to - duration, segment.from)) return false;
    }
    // Two tasks may share a start, so every entry is looked at.
    moved |= tasks.refresh();
    return true;
  }
};

}  // namespace

BuiltinStatus BIschedCpIterateCapUp(TermWord* x, const int* locations) {
  return imposeOnEachResource(
      BIschedCpIterateCapUp, x, locations, ResourceKind::Cumulative,
      [](const TaskList& tasks, int) -> Propagator* { return new CpIterateCapUpPropagator(tasks); });
}
