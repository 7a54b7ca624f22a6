// All-different to domain consistency: after a run, each value left in a domain is taken by that variable in
// some assignment of pairwise different values. The run matches variables to values with as many pairs as
// there are variables, and then keeps a value only where its pair lies on an alternating path from an
// unmatched value or within a strongly connected component of the graph that the matching orients. The graph
// is built afresh by each run, in the memory of distinct_heap.h.
#include "libfd/distinct.h"
#include "libfd/distinct_heap.h"

#include <algorithm>
#include <climits>

#include "libfd/builtins.h"

namespace {

// Variables are numbered from 0 in the order of the vector, and so are the values of all their domains, in
// ascending order. As nodes of the oriented graph, the values follow the variables.
class MatchGraph {
 public:
  explicit MatchGraph(std::span<FiniteDomain* const> domains);

  // Whether no value belongs to two domains.
  bool isDisjoint() const { return edgeCount() == valueCount(); }

  // False when fewer values than variables can be matched.
  bool matchAll();

  // Narrows each domain to the values that some solution gives it. The matching must be complete.
  void prune() const;

 private:
  static constexpr int None = -1;

  int variableCount() const { return static_cast<int>(domains_.size()); }
  int valueCount() const { return static_cast<int>(values_.size()); }
  int edgeCount() const { return static_cast<int>(edgeValue_.size()); }

  // The values of variable x, and the variables of value v, as indices into edgeValue_ and valueVariable_.
  std::span<const int> valuesOf(int x) const {
    return std::span(edgeValue_).subspan(variableStart_[x], variableStart_[x + 1] - variableStart_[x]);
  }
  std::span<const int> variablesOf(int v) const {
    return std::span(valueVariable_).subspan(valueStart_[v], valueStart_[v + 1] - valueStart_[v]);
  }

  void matchGreedily();
  bool layer(std::span<int> distance) const;
  void augmentFrom(int root, std::span<int> distance, std::span<int> cursor, std::span<int> path);

  // The oriented graph: a variable leads to its value, and a value to the other variables that could take it.
  int nodeCount() const { return variableCount() + valueCount(); }
  int outDegree(int node) const {
    return node < variableCount() ? 1 : static_cast<int>(variablesOf(node - variableCount()).size());
  }
  // None for the pair that the matching reverses.
  int target(int node, int index) const {
    if (node < variableCount()) return variableCount() + matchOfVariable_[node];
    const int v = node - variableCount(), x = variablesOf(v)[index];
    return x == matchOfValue_[v] ? None : x;
  }
  std::span<bool> reachedFromUnmatchedValues() const;
  std::span<int> components() const;

  std::span<FiniteDomain* const> domains_;
  std::span<int> values_;
  std::span<int> variableStart_, edgeValue_;
  std::span<int> valueStart_, valueVariable_;
  std::span<int> matchOfVariable_, matchOfValue_;
};

MatchGraph::MatchGraph(std::span<FiniteDomain* const> domains) : domains_(domains) {
  FiniteDomain all;
  all.initEmpty();
  size_t edges = 0;
  for (const FiniteDomain* domain : domains) {
    all.uniteWith(*domain);
    edges += domain->size();
  }
  values_ = distinctHeap.array<int>(all.size());
  int* value = values_.data();
  for (const int n : all) *value++ = n;

  variableStart_ = distinctHeap.array<int>(domains.size() + 1);
  edgeValue_ = distinctHeap.array<int>(edges);
  valueStart_ = distinctHeap.array<int>(values_.size() + 1);
  int edge = 0;
  for (int x = 0; x < variableCount(); ++x) {
    variableStart_[x] = edge;
    for (const int n : *domains[x]) {
      const int v = static_cast<int>(std::ranges::lower_bound(values_, n) - values_.begin());
      edgeValue_[edge++] = v;
      ++valueStart_[v + 1];
    }
  }
  variableStart_[variableCount()] = edge;

  // The same pairs, by value.
  for (int v = 0; v < valueCount(); ++v) valueStart_[v + 1] += valueStart_[v];
  valueVariable_ = distinctHeap.array<int>(edges);
  const std::span<int> filled = distinctHeap.array<int>(values_.size());
  for (int x = 0; x < variableCount(); ++x) {
    for (const int v : valuesOf(x)) valueVariable_[valueStart_[v] + filled[v]++] = x;
  }

  matchOfVariable_ = distinctHeap.array<int>(domains.size(), None);
  matchOfValue_ = distinctHeap.array<int>(values_.size(), None);
}

void MatchGraph::matchGreedily() {
  for (int x = 0; x < variableCount(); ++x) {
    for (const int v : valuesOf(x)) {
      if (matchOfValue_[v] != None) continue;
      matchOfVariable_[x] = v;
      matchOfValue_[v] = x;
      break;
    }
  }
}

// Phases of shortest augmenting paths. Each phase numbers the variables by their distance from an unmatched
// one along alternating paths, and then augments along paths that follow the numbers and share no variable.
bool MatchGraph::matchAll() {
  matchGreedily();
  const std::span<int> distance = distinctHeap.array<int>(domains_.size());
  const std::span<int> cursor = distinctHeap.array<int>(domains_.size());
  const std::span<int> path = distinctHeap.array<int>(domains_.size());
  while (layer(distance)) {
    std::ranges::copy(variableStart_.first(domains_.size()), cursor.begin());
    for (int x = 0; x < variableCount(); ++x) {
      if (matchOfVariable_[x] == None) augmentFrom(x, distance, cursor, path);
    }
  }
  return std::ranges::find(matchOfVariable_, None) == matchOfVariable_.end();
}

// Whether an augmenting path is left.
bool MatchGraph::layer(std::span<int> distance) const {
  const std::span<int> queue = distinctHeap.array<int>(domains_.size());
  size_t head = 0, tail = 0;
  for (int x = 0; x < variableCount(); ++x) {
    distance[x] = matchOfVariable_[x] == None ? 0 : INT_MAX;
    if (distance[x] == 0) queue[tail++] = x;
  }
  bool found = false;
  while (head < tail) {
    const int x = queue[head++];
    for (const int v : valuesOf(x)) {
      const int next = matchOfValue_[v];
      if (next == None) {
        found = true;
      } else if (distance[next] == INT_MAX) {
        distance[next] = distance[x] + 1;
        queue[tail++] = next;
      }
    }
  }
  return found;
}

// A depth-first search along the layers. The path holds the variables whose cursors lead down to the next.
void MatchGraph::augmentFrom(int root, std::span<int> distance, std::span<int> cursor, std::span<int> path) {
  int depth = 0;
  path[depth++] = root;
  while (depth > 0) {
    const int x = path[depth - 1];
    if (cursor[x] == variableStart_[x + 1]) {  // A dead end, for the rest of the phase.
      distance[x] = INT_MAX;
      --depth;
      continue;
    }
    const int next = matchOfValue_[edgeValue_[cursor[x]]];
    if (next == None) {
      for (const int y : path.first(depth)) {
        const int v = edgeValue_[cursor[y]];
        matchOfVariable_[y] = v;
        matchOfValue_[v] = y;
      }
      return;
    }
    if (distance[next] == distance[x] + 1) {
      path[depth++] = next;
    } else {
      ++cursor[x];
    }
  }
}

// The nodes on alternating paths that start at a value no variable is matched to. Every pair that leaves
// such a node can be exchanged along the path.
std::span<bool> MatchGraph::reachedFromUnmatchedValues() const {
  const std::span<bool> reached = distinctHeap.array<bool>(nodeCount(), false);
  const std::span<int> queue = distinctHeap.array<int>(nodeCount());
  size_t head = 0, tail = 0;
  for (int v = 0; v < valueCount(); ++v) {
    if (matchOfValue_[v] != None) continue;
    reached[variableCount() + v] = true;
    queue[tail++] = variableCount() + v;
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
  const std::span<Interval> kept = distinctHeap.array<Interval>(values_.size());
  for (int x = 0; x < variableCount(); ++x) {
    int runs = 0;
    bool dropsAny = false;
    for (const int v : valuesOf(x)) {
      const int node = variableCount() + v;
      if (v != matchOfVariable_[x] && !reached[node] && component[node] != component[x]) {
        dropsAny = true;
      } else if (runs > 0 && kept[runs - 1].right + 1 == values_[v]) {
        ++kept[runs - 1].right;
      } else {
        kept[runs++] = {values_[v], values_[v]};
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
