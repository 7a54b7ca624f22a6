// Unary resources kept free of overlaps by looking at pairs of tasks alone: Schedule.disjunctive for a
// resource, and Schedule.disjoint_card for two tasks.
#include "libfd/disjoint.h"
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
    const TwoTasks tasks(*x, dx_, *y, dy_);
    if (tasks.xFirst() || tasks.yFirst()) return leaveEntailed(x, y);
    if (tasks.xCanBeFirst() && tasks.yCanBeFirst()) return leaveAll(x, y);  // Either may come first.
    leaveAll(x, y);
    return tasks.xCanBeFirst() ? becomeOrder(x_, dx_, y_) : becomeOrder(y_, dy_, x_);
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
  PropagatorCall call(BIschedDisjointCard, x, locations, 4, QX_DISJOINT_TYPES);
  if (!expectTwoTasks(call).ready()) return call.status();
  return call.impose(new DisjointCardPropagator(call[0], call.integer(1), call[2], call.integer(3)));
}
