// All-different to domain consistency: after a run, each value left in a domain is taken by that variable in
// some assignment of pairwise different values. The run matches variables to values with as many pairs as
// there are variables, and then keeps a value only where its pair lies on an alternating path from an
// unmatched value or within a strongly connected component of the graph that the matching orients. The graph
// is built afresh by each run, in the memory of distinct_heap.h.
//
// A domain of a program may hold a hundred million values, so the graph does not have a node for each value.
// The values are cut into segments, the longest runs of values that the same domains hold. The values of one
// segment are interchangeable: a segment is one node, which as many variables may take as it has values, and
// a variable keeps either all of a segment or none of it. The graph thus grows with the number of intervals
// of the domains, not with their sizes.
#include "libfd/distinct.h"
#include "libfd/distinct_heap.h"

#include <algorithm>
#include <climits>

#include "libfd/builtins.h"

namespace {

// Variables are numbered from 0 in the order of the vector, and so are the segments, in ascending order. As
// nodes of the oriented graph, the segments follow the variables.
class MatchGraph {
 public:
  explicit MatchGraph(std::span<FiniteDomain* const> domains);

  // Whether no value belongs to two domains.
  bool isDisjoint() const { return edgeCount() == segmentCount(); }

  // False when fewer values than variables can be matched.
  bool matchAll();

  // Narrows each domain to the values that some solution gives it. The matching must be complete.
  void prune() const;

 private:
  static constexpr int None = -1;

  int variableCount() const { return static_cast<int>(domains_.size()); }
  int segmentCount() const { return static_cast<int>(segments_.size()); }
  int edgeCount() const { return static_cast<int>(edgeSegment_.size()); }
  // The values of a segment that no variable is matched to.
  int room(int s) const { return segments_[s].size() - load_[s]; }

  // The segments of variable x, and the variables of segment s, as indices into edgeSegment_ and
  // segmentVariable_.
  std::span<const int> segmentsOf(int x) const {
    return std::span(edgeSegment_).subspan(variableStart_[x], variableStart_[x + 1] - variableStart_[x]);
  }
  std::span<const int> variablesOf(int s) const {
    return std::span(segmentVariable_).subspan(segmentStart_[s], segmentStart_[s + 1] - segmentStart_[s]);
  }

  void cutIntoSegments();
  void connect();
  // The index of a point where a run starts or ends.
  ptrdiff_t pointAt(int n) const { return std::ranges::lower_bound(points_, n) - points_.begin(); }

  // The search of a maximum matching, and its state during one phase.
  struct Phase {
    std::span<int> distance;  // Of each variable from an unmatched one.
    std::span<int> cursor;    // The segment of each variable that the search tries.
    std::span<bool> seen;     // Segments that the layering has passed.
    std::span<int> queue;
    std::span<int> path;
  };
  void matchGreedily();
  bool layer(const Phase& phase) const;
  bool augmentFrom(int root, const Phase& phase);
  int nextCandidate(int s, int distance, const Phase& phase) const;
  void take(int x, int s);

  // The oriented graph: a variable leads to its segment, and a segment to the variables that could take one
  // of its values instead. That is each variable of the segment, except the one matched to a segment of a
  // single value.
  int nodeCount() const { return variableCount() + segmentCount(); }
  int outDegree(int node) const {
    return node < variableCount() ? 1 : static_cast<int>(variablesOf(node - variableCount()).size());
  }
  // None for the pair that the matching reverses.
  int target(int node, int index) const {
    if (node < variableCount()) return variableCount() + matchOf_[node];
    const int s = node - variableCount(), x = variablesOf(s)[index];
    return matchOf_[x] == s && segments_[s].size() == 1 ? None : x;
  }
  std::span<bool> reachedFromUnmatchedValues() const;
  std::span<int> components() const;

  std::span<FiniteDomain* const> domains_;
  std::span<Interval> segments_;
  std::span<int> pointSegment_;  // Of the values from each point where a run starts or ends; None outside.
  std::span<int> points_;
  std::span<int> variableStart_, edgeSegment_;
  std::span<int> segmentStart_, segmentVariable_;
  std::span<int> matchOf_, load_;
};

MatchGraph::MatchGraph(std::span<FiniteDomain* const> domains) : domains_(domains) {
  cutIntoSegments();
  connect();
  matchOf_ = distinctHeap.array<int>(domains.size(), None);
  load_ = distinctHeap.array<int>(segments_.size());
}

// The segments lie between the points where the run of some domain starts or ends, where at least one domain
// holds them.
void MatchGraph::cutIntoSegments() {
  size_t runs = 0;
  for (const FiniteDomain* domain : domains_) {
    for ([[maybe_unused]] const Interval& run : domain->runs()) ++runs;
  }
  const std::span<int> points = distinctHeap.array<int>(2 * runs);
  int* point = points.data();
  for (const FiniteDomain* domain : domains_) {
    for (const Interval& run : domain->runs()) *point++ = run.left, *point++ = run.right + 1;
  }
  std::ranges::sort(points);
  points_ = points.first(std::unique(points.begin(), points.end()) - points.begin());

  // How many domains hold the values from each point to the next.
  const std::span<int> holders = distinctHeap.array<int>(points_.size());
  for (const FiniteDomain* domain : domains_) {
    for (const Interval& run : domain->runs())
      ++holders[pointAt(run.left)], --holders[pointAt(run.right + 1)];
  }
  size_t count = 0;
  for (size_t i = 0; i < points_.size(); ++i) {
    if (i > 0) holders[i] += holders[i - 1];
    count += holders[i] > 0;
  }

  segments_ = distinctHeap.array<Interval>(count);
  segmentStart_ = distinctHeap.array<int>(count + 1);
  pointSegment_ = distinctHeap.array<int>(points_.size(), None);
  int s = 0;
  for (size_t i = 0; i + 1 < points_.size(); ++i) {
    if (holders[i] == 0) continue;
    segments_[s] = {points_[i], points_[i + 1] - 1};
    segmentStart_[s + 1] = holders[i];
    pointSegment_[i] = s++;
  }
}

// The pairs of a variable and a segment of its domain, by variable and by segment.
void MatchGraph::connect() {
  for (int s = 0; s < segmentCount(); ++s) segmentStart_[s + 1] += segmentStart_[s];
  const size_t edges = segmentStart_[segmentCount()];
  variableStart_ = distinctHeap.array<int>(domains_.size() + 1);
  edgeSegment_ = distinctHeap.array<int>(edges);
  int edge = 0;
  for (int x = 0; x < variableCount(); ++x) {
    variableStart_[x] = edge;
    for (const Interval& run : domains_[x]->runs()) {
      for (auto i = pointAt(run.left), end = pointAt(run.right + 1); i < end; ++i)
        edgeSegment_[edge++] = pointSegment_[i];
    }
  }
  variableStart_[variableCount()] = edge;

  segmentVariable_ = distinctHeap.array<int>(edges);
  const std::span<int> filled = distinctHeap.array<int>(segments_.size());
  for (int x = 0; x < variableCount(); ++x) {
    for (const int s : segmentsOf(x)) segmentVariable_[segmentStart_[s] + filled[s]++] = x;
  }
}

void MatchGraph::take(int x, int s) {
  if (matchOf_[x] != None) --load_[matchOf_[x]];
  matchOf_[x] = s;
  ++load_[s];
}

void MatchGraph::matchGreedily() {
  for (int x = 0; x < variableCount(); ++x) {
    for (const int s : segmentsOf(x)) {
      if (room(s) == 0) continue;
      take(x, s);
      break;
    }
  }
}

// Phases of shortest augmenting paths. Each phase numbers the variables by their distance from an unmatched
// one along alternating paths, and then augments along paths that follow the numbers. Each phase augments at
// least once, along a path that its numbering has found, so the phases end.
bool MatchGraph::matchAll() {
  matchGreedily();
  const Phase phase{.distance = distinctHeap.array<int>(domains_.size()),
                    .cursor = distinctHeap.array<int>(domains_.size()),
                    .seen = distinctHeap.array<bool>(segments_.size()),
                    .queue = distinctHeap.array<int>(domains_.size()),
                    .path = distinctHeap.array<int>(domains_.size())};
  for (bool augmented = true; augmented && layer(phase);) {
    std::ranges::copy(variableStart_.first(domains_.size()), phase.cursor.begin());
    augmented = false;
    for (int x = 0; x < variableCount(); ++x) {
      if (matchOf_[x] == None) augmented |= augmentFrom(x, phase);
    }
  }
  return std::ranges::find(matchOf_, None) == matchOf_.end();
}

// Whether an augmenting path is left. The variables matched to a segment are all one step further than the
// first variable that reaches the segment.
bool MatchGraph::layer(const Phase& phase) const {
  std::ranges::fill(phase.seen, false);
  size_t head = 0, tail = 0;
  for (int x = 0; x < variableCount(); ++x) {
    phase.distance[x] = matchOf_[x] == None ? 0 : INT_MAX;
    if (phase.distance[x] == 0) phase.queue[tail++] = x;
  }
  bool found = false;
  while (head < tail) {
    const int x = phase.queue[head++];
    for (const int s : segmentsOf(x)) {
      if (room(s) > 0) {
        found = true;
      } else if (!std::exchange(phase.seen[s], true)) {
        for (const int next : variablesOf(s)) {
          if (matchOf_[next] != s) continue;
          phase.distance[next] = phase.distance[x] + 1;
          phase.queue[tail++] = next;
        }
      }
    }
  }
  return found;
}

// A variable matched to segment s at the distance, or None. After an augmentation the variables of one
// segment may lie at different distances, so each search looks at all of them.
int MatchGraph::nextCandidate(int s, int distance, const Phase& phase) const {
  for (const int y : variablesOf(s)) {
    if (matchOf_[y] == s && phase.distance[y] == distance) return y;
  }
  return None;
}

// A depth-first search along the layers. The path holds the variables whose cursors lead down to the next.
bool MatchGraph::augmentFrom(int root, const Phase& phase) {
  int depth = 0;
  phase.path[depth++] = root;
  while (depth > 0) {
    const int x = phase.path[depth - 1];
    if (phase.cursor[x] == variableStart_[x + 1]) {  // A dead end, for the rest of the phase.
      phase.distance[x] = INT_MAX;
      --depth;
      continue;
    }
    const int s = edgeSegment_[phase.cursor[x]];
    if (room(s) > 0) {
      for (const int y : phase.path.first(depth)) take(y, edgeSegment_[phase.cursor[y]]);
      return true;
    }
    const int next = nextCandidate(s, phase.distance[x] + 1, phase);
    if (next != None) {
      phase.path[depth++] = next;
    } else {
      ++phase.cursor[x];
    }
  }
  return false;
}

// The nodes on alternating paths that start at a value no variable is matched to. Every pair that leaves
// such a node can be exchanged along the path.
std::span<bool> MatchGraph::reachedFromUnmatchedValues() const {
  const std::span<bool> reached = distinctHeap.array<bool>(nodeCount(), false);
  const std::span<int> queue = distinctHeap.array<int>(nodeCount());
  size_t head = 0, tail = 0;
  for (int s = 0; s < segmentCount(); ++s) {
    if (room(s) == 0) continue;
    reached[variableCount() + s] = true;
    queue[tail++] = variableCount() + s;
  }
  while (head < tail) {
    const int node = queue[head++];
    for (int index = 0; index < outDegree(node); ++index) {
      const int next = target(node, index);
      if (next == None || reached[next]) continue;
      reached[next] = true;
      queue[tail++] = next;
    }
  }
  return reached;
}

// Tarjan's strongly connected components, without recursion. Pairs within a component lie on an
// alternating cycle.
std::span<int> MatchGraph::components() const {
  struct Frame {
    int node;
    int next;  // Out-edge.
  };
  const std::span<int> order = distinctHeap.array<int>(nodeCount(), None);
  const std::span<int> low = distinctHeap.array<int>(nodeCount());
  const std::span<int> component = distinctHeap.array<int>(nodeCount(), None);
  const std::span<int> stack = distinctHeap.array<int>(nodeCount());
  const std::span<Frame> frames = distinctHeap.array<Frame>(nodeCount());
  int visited = 0, stacked = 0, depth = 0, components = 0;
  const auto enter = [&](int node) {
    order[node] = low[node] = visited++;
    stack[stacked++] = node;
    frames[depth++] = {node, 0};
  };
  for (int start = 0; start < nodeCount(); ++start) {
    if (order[start] != None) continue;
    enter(start);
    while (depth > 0) {
      Frame& frame = frames[depth - 1];
      const int node = frame.node;
      if (frame.next < outDegree(node)) {
        const int next = target(node, frame.next++);
        if (next == None) continue;
        if (order[next] == None) {
          enter(next);
        } else if (component[next] == None) {
          low[node] = std::min(low[node], order[next]);
        }
        continue;
      }
      if (--depth > 0) low[frames[depth - 1].node] = std::min(low[frames[depth - 1].node], low[node]);
      if (low[node] != order[node]) continue;
      int member;
      do {
        member = stack[--stacked];
        component[member] = components;
      } while (member != node);
      ++components;
    }
  }
  return component;
}

void MatchGraph::prune() const {
  const std::span<bool> reached = reachedFromUnmatchedValues();
  const std::span<int> component = components();
  const std::span<Interval> kept = distinctHeap.array<Interval>(segments_.size());
  for (int x = 0; x < variableCount(); ++x) {
    int runs = 0;
    bool dropsAny = false;
    for (const int s : segmentsOf(x)) {
      const int node = variableCount() + s;
      if (s != matchOf_[x] && !reached[node] && component[node] != component[x]) {
        dropsAny = true;
      } else if (runs > 0 && kept[runs - 1].right + 1 == segments_[s].left) {
        kept[runs - 1].right = segments_[s].right;
      } else {
        kept[runs++] = segments_[s];
      }
    }
    if (!dropsAny) continue;
    FiniteDomain supported;
    supported.initIntervals(kept.first(runs));
    domains_[x]->intersectWith(supported);
  }
}

class DistinctDPropagator
    : public PropagatorOf<DistinctDPropagator, distinctDProfile, NonMonotonic<VectorPropagator>> {
 public:
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    struct Release {
      ~Release() { distinctHeap.reset(); }
    } release;
    FdViews xs(xs_);
    if (!eliminateDeterminedValues(xs_, xs)) return PropFailed;
    keepUndetermined(xs, xs_);
    if (xs_.empty()) return leaveAll(xs);

    const std::span<FiniteDomain*> open = distinctHeap.array<FiniteDomain*>(xs_.size());
    FiniteDomain** next = open.data();
    for (const FdVarView& x : xs) {
      if (!x->isSingleton()) *next++ = &*x;
    }
    MatchGraph graph(open);
    if (graph.isDisjoint()) return leaveAll(xs);
    if (!graph.matchAll()) return PropFailed;
    graph.prune();
    return leaveAll(xs);
  }
};

}  // namespace

BuiltinStatus BIfdDistinctD(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDistinctD, x, locations, 1, QX_VECTOR_OF QX_TYPE_FD);
  call.require(0, expect::vectorOf<expect::intVarAny>);
  return imposeOn<DistinctDPropagator>(call, 0);
}
