// FDP.disjoint and FDP.disjointC: the propagators remove the starts at which one task would overlap the other
// whatever the other's start.
//
// Both ranges are computed from the bounds at the start of a pass, and narrowing x may change y's when they
// are one variable, so the passes repeat until they change nothing.
#include "libfd/disjoint.h"

namespace {

class DisjointTasksPropagator
    : public PropagatorOf<DisjointTasksPropagator, disjointProfile, DisjointPropagator> {
 public:
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_);
    for (;;) {
      const TwoTasks tasks(*x, dx_, *y, dy_);
      if (tasks.xFirst() || tasks.yFirst()) return leaveEntailed(x, y);
      if (!tasks.xCanBeFirst() || !tasks.yCanBeFirst()) {
        leaveAll(x, y);
        return tasks.xCanBeFirst() ? becomeOrder(x_, dx_, y_) : becomeOrder(y_, dy_, x_);
      }
      const int64_t before = slackOf(x) + slackOf(y);
      if (!tasks.separate(*x, *y)) return PropFailed;
      if (slackOf(x) + slackOf(y) == before) return leaveAll(x, y);
    }
  }
};

// c is 0 when x comes first and 1 when y does.
class DisjointTasksCPropagator
    : public PropagatorOf<DisjointTasksCPropagator, disjointCProfile, DisjointCPropagator> {
 public:
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_), c(b_);
    for (;;) {
      const TwoTasks tasks(*x, dx_, *y, dy_);
      // Tasks of no total length can come in both orders at once, and then c may take either value: only
      // its choice decides which order must hold.
      const bool eitherOrder = tasks.xCanBeFirst() && tasks.yCanBeFirst();
      if ((tasks.xFirst() || tasks.yFirst()) && !eitherOrder) {
        return c->keepOnly(tasks.xFirst() ? 0 : 1) ? leaveEntailed(x, y, c) : PropFailed;
      }
      if (!tasks.xCanBeFirst() && !c->keepOnly(1)) return PropFailed;
      if (!tasks.yCanBeFirst() && !c->keepOnly(0)) return PropFailed;
      if (c->isSingleton()) {
        leaveAll(x, y, c);
        return c->min() == 0 ? becomeOrder(x_, dx_, y_) : becomeOrder(y_, dy_, x_);
      }
      const int64_t before = slackOf(x) + slackOf(y) + slackOf(c);
      if (!tasks.separate(*x, *y)) return PropFailed;
      if (slackOf(x) + slackOf(y) + slackOf(c) == before) return leaveAll(x, y, c);
    }
  }
};

}  // namespace

BuiltinStatus BIfdDisjoint(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDisjoint, x, locations, 4, QX_DISJOINT_TYPES);
  if (!expectTwoTasks(call).ready()) return call.status();
  return call.impose(new DisjointTasksPropagator(call[0], call.integer(1), call[2], call.integer(3)));
}

BuiltinStatus BIfdDisjointC(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDisjointC, x, locations, 5, QX_DISJOINT_TYPES "," QX_TYPE_BOOL);
  if (!expectTwoTasks(call).tolerate(4, expect::boolVar).ready()) return call.status();
  return call.impose(
      new DisjointTasksCPropagator(call[0], call.integer(1), call[2], call.integer(3), call[4]));
}
