// Unary resources kept free of overlaps by looking at pairs of tasks alone: Schedule.disjunctive for a
// resource, and Schedule.disjoint_card for two tasks.
#include "libfd/order.h"
#include "libfd/scheduling/builtins.h"
#include "libfd/scheduling/profiles.h"
#include "libfd/scheduling/resource_shapes.h"

namespace {

class DisjunctivePropagator : public PropagatorOf<DisjunctivePropagator, disjunctiveProfile, UnaryResource> {
 public:
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    if (xs_.empty()) return PropEntailed;
    TaskRun tasks = openRun();
    return settlePairs(tasks) ? tasks.leave() : PropFailed;
  }
};

// It never narrows by itself: once an order is forced it becomes the precedence.
class DisjointCardPropagator
    : public PropagatorOf<DisjointCardPropagator, disjointCardProfile, DisjointPropagator> {
 public:
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_);
    const int64_t xMin = x->min(), xMax = x->max(), yMin = y->min(), yMax = y->max();
    if (yMin >= xMax + dx_ || xMin >= yMax + dy_) return leaveEntailed(x, y);
    if (yMax < xMin + dx_) {  // y cannot start after x has ended.
      leaveAll(x, y);
      return replaceBy(new LessEqOffPropagator(y_, x_, -dy_));
    }
    if (yMin + dy_ <= xMax) return leaveAll(x, y);  // Either may come first.
    leaveAll(x, y);
    return replaceBy(new LessEqOffPropagator(x_, y_, -dx_));
  }
};

}  // namespace

BuiltinStatus BIschedDisjunctive(TermWord* x, const int* locations) {
  return imposeOnEachResource(BIschedDisjunctive, x, locations, ResourceKind::Unary,
                              [](const TaskList& tasks, int) -> Propagator* {
                                return new DisjunctivePropagator(tasks, TaskOrder::AsGiven);
                              });
}

BuiltinStatus BIschedDisjointCard(TermWord* x, const int* locations) {
  PropagatorCall call(BIschedDisjointCard, x, locations, 4,
                      QX_TYPE_FD "," QX_TYPE_INT "," QX_TYPE_FD "," QX_TYPE_INT);
  call.require(0, expect::intVarBounds).require(1, expect::integer);
  call.require(2, expect::intVarBounds).require(3, expect::integer);
  if (!call.ready()) return call.status();
  return call.impose(new DisjointCardPropagator(call[0], call.integer(1), call[2], call.integer(3)));
}
