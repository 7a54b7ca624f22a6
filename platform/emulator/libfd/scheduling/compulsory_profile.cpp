// The profile of the compulsory parts of the tasks of a cumulative resource.
#include "libfd/scheduling/tasks.h"

namespace {

// A stretch in which a task runs wherever it starts.
struct Part {
  int64_t start, end, use;
};

struct Segment {
  int64_t from, to, height;
};

}  // namespace

// Rebuilds the profile from the current bounds and prunes starts against it, until a refresh
// reports no change. False means overload or an emptied domain.
bool profilePass(TaskRun& tasks) {
  const int n = tasks.size();
  const std::span<Part> parts = scratchArray<Part>(n);
  const std::span<int64_t> events = scratchArray<int64_t>(2 * n);
  const std::span<Segment> segments = scratchArray<Segment>(2 * n);
  do {
    int partCount = 0;
    for (int i = n - 1; i >= 0; --i) {
      // A task of duration 5 with starts 0..3 surely runs from 3 to 5.
      if (tasks.lst(i) < tasks.ect(i)) parts[partCount++] = {tasks.lst(i), tasks.ect(i), tasks.use(i)};
    }
    int64_t minEst = fdSup, maxLct = 0;
    Energy total = 0;
    for (int i = 0; i < n; ++i) {
      minEst = std::min(minEst, tasks.est(i));
      maxLct = std::max(maxLct, tasks.lct(i));
      total += tasks.energy(i);
    }
    if (isOverloaded(tasks, minEst, maxLct, total)) return false;

    quicksort(parts.first(partCount), [](const Part& a, const Part& b) { return a.start < b.start; });
    for (int p = 0; p < partCount; ++p) {
      events[2 * p] = parts[p].start;
      events[2 * p + 1] = parts[p].end;
    }
    quicksort(events.first(2 * partCount), std::less<int64_t>());
    int segmentCount = 0;
    // Between neighbouring events no part starts or ends, so the height is constant there.
    for (int e = 0; e + 1 < 2 * partCount; ++e) {
      const int64_t from = events[e], to = events[e + 1];
      if (from == to) continue;
      int64_t height = 0;
      // The early stop relies on parts being sorted by start.
      for (int p = 0; p < partCount && parts[p].start <= to; ++p) {
        if (parts[p].start <= from && parts[p].end >= to) height += parts[p].use;
      }
      if (height > tasks.capacity()) return false;
      if (height > 0) segments[segmentCount++] = {from, to, height};
    }

    for (int i = 0; i < n; ++i) {
      const bool hasPart = tasks.lst(i) < tasks.ect(i);
      for (const Segment& segment : segments.first(segmentCount)) {
        if (segment.height + tasks.use(i) <= tasks.capacity()) continue;
        // The height already includes this task's use here, so adding it again would count it
        // twice.
        if (hasPart && tasks.lst(i) <= segment.from && segment.to <= tasks.ect(i)) continue;  // Its own.
        // These are the starts that overlap the segment: for 10..12 and duration 3, 8 to 11.
        if (!tasks.removeBetween(i, segment.from - tasks.duration(i) + 1, segment.to - 1)) return false;
      }
    }
  } while (tasks.refresh());
  return true;
}
