// Two tasks, with starts x and y and durations dx and dy, do not overlap: x + dx ≤ y or y + dy ≤ x. The
// propagators remove the starts at which the tasks would overlap whatever the other's start, and become a
// plain order as soon as one order is excluded.
//
// Both ranges are computed from the bounds at the start of a pass, and narrowing x may change y's when they
// are one variable, so the passes repeat until they change nothing.
#include "builtins/args.h"
#include "libfd/builtins.h"
#include "libfd/order.h"

#define QX_DISJOINT_TYPES QX_TYPE_FD "," QX_TYPE_INT "," QX_TYPE_FD "," QX_TYPE_INT

namespace {

// Ends the running propagator in first + duration ≤ second. Its views must have been left.
PropagateResult becomeOrder(TermWord first, int duration, TermWord second) {
  return replaceBy(new LessEqOffPropagator(first, second, -duration));
}

// The bounds of one pass.
class Tasks {
 public:
  Tasks(const FiniteDomain& x, int dx, const FiniteDomain& y, int dy)
      : xl_(x.min()), xh_(x.max()), yl_(y.min()), yh_(y.max()), dx_(dx), dy_(dy) {}

  // Whatever the values.
  bool xFirst() const { return yl_ >= xh_ + dx_; }
  bool yFirst() const { return xl_ >= yh_ + dy_; }

  bool xCanBeFirst() const { return yh_ >= xl_ + dx_; }
  bool yCanBeFirst() const { return xh_ >= yl_ + dy_; }

  // Removes the starts that overlap every start of the other.
  bool separate(FiniteDomain& x, FiniteDomain& y) const {
    return removeRange(x, yh_ - dx_ + 1, yl_ + dy_ - 1) && removeRange(y, xh_ - dy_ + 1, xl_ + dx_ - 1);
  }

 private:
  static bool removeRange(FiniteDomain& domain, int64_t low, int64_t high) {
    return low > high || domain.subtract(FiniteDomain(low, high)) != 0;
  }

  int64_t xl_, xh_, yl_, yh_, dx_, dy_;
};

class DisjointTasksPropagator
    : public PropagatorOf<DisjointTasksPropagator, disjointProfile, DisjointPropagator> {
 public:
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    FdVarView x(x_), y(y_);
    for (;;) {
      const Tasks tasks(*x, dx_, *y, dy_);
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
      const Tasks tasks(*x, dx_, *y, dy_);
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
  call.require(0, expect::intVarBounds).require(1, expect::integer);
  call.require(2, expect::intVarBounds).require(3, expect::integer);
  if (!call.ready()) return call.status();
  return call.impose(new DisjointTasksPropagator(call[0], call.integer(1), call[2], call.integer(3)));
}

BuiltinStatus BIfdDisjointC(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDisjointC, x, locations, 5, QX_DISJOINT_TYPES "," QX_TYPE_BOOL);
  call.require(0, expect::intVarBounds).require(1, expect::integer);
  call.require(2, expect::intVarBounds).require(3, expect::integer).tolerate(4, expect::boolVar);
  if (!call.ready()) return call.status();
  return call.impose(
      new DisjointTasksCPropagator(call[0], call.integer(1), call[2], call.integer(3), call[4]));
}
