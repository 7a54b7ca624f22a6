/*
 * Defines a small constraint system of integer intervals and tests how the machine's generic
 * constraint variables work with it. Interval carries the two bounds, IntervalSystem describes the
 * system as a whole, and IntervalLessEq is a propagator over it that is posted through its own
 * builtin. A tell intersects the variable's interval with a new one, the events computed from the
 * bounds decide which propagators wake, and a propagator then writes the bounds directly. The
 * tests post and tell, let the machine run until idle and compare the printed variables, also from
 * inside a space.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "constraints/ct_variable.h"
#include "constraints/propagator_base.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

namespace {

// A constraint system of the kind that the kernel leaves to others: integers in an interval, with an event
// for each bound.
constexpr EventMask LowMoved = 1, HighMoved = 2;

// The methods that take another ConstraintData cast it without a check, so an Interval may meet
// only constraints of its own system.
class Interval : public ConstraintData {
 public:
  Interval(int low, int high) : low(low), high(high) {}

  size_t sizeOf() const override { return sizeof(Interval); }
  bool isValue() const override { return low == high; }
  // Has a meaning only when isValue() holds, since it looks at low alone.
  TermWord toValue() const override { return qx_makeSmallInt(low); }
  bool isValid() const override { return low <= high; }
  // True as soon as the other is tighter at one end, so two overlapping intervals can each be
  // weaker than the other: 0..9 and 5..20 are.
  bool isWeakerThan(const ConstraintData& other) const override {
    const auto& that = static_cast<const Interval&>(other);
    return that.low > low || that.high < high;
  }
  // Intersects into a new object and leaves both operands as they were. The result may be empty,
  // which isValid() then tells: 3..7 with 8..9 gives 8..7.
  ConstraintData* unify(const ConstraintData& other) const override {
    const auto& that = static_cast<const Interval&>(other);
    return new Interval(std::max(low, that.low), std::min(high, that.high));
  }
  bool isIn(TermWord value) const override {
    return qx_isSmallInt(value) && low <= qx_smallIntValue(value) && qx_smallIntValue(value) <= high;
  }
  // Low goes into the upper half and high into the lower. The casts to 32 bits unsigned keep a
  // negative high from spreading its sign over the half of low.
  CtSnapshot snapshot() const override { return uint64_t{static_cast<uint32_t>(low)} << 32 | uint32_t(high); }
  // Compares the bounds with those packed by snapshot(): going from 0..1000 to 0..50 yields
  // HighMoved alone.
  EventMask eventMask(CtSnapshot before) const override {
    return (low != static_cast<int>(before >> 32) ? LowMoved : 0) |
           (high != static_cast<int>(before & 0xffffffff) ? HighMoved : 0);
  }
  std::string toString(int) const override { return std::to_string(low) + ".." + std::to_string(high); }

  int low;
  int high;
};

class IntervalSystem : public ConstraintDefinition {
 public:
  // Must agree with the event bits above, LowMoved and HighMoved.
  int eventCount() const override { return 2; }
  const char* name() const override { return "interval"; }
  // What a variable gets when it is told of the system without a constraint. isValueOfDomain()
  // must keep to the same range.
  ConstraintData* leastConstraint() const override { return new Interval(0, 1000); }
  bool isValueOfDomain(TermWord value) const override { return Interval(0, 1000).isIn(value); }
};

IntervalSystem intervals;

// A view of a determined term has no data, and its value then serves as both the low and the high
// bound.
int lowOf(const CtVarView& view) {
  return view->data() ? static_cast<Interval*>(view->data())->low : qx_smallIntValue(view->value());
}
int highOf(const CtVarView& view) {
  return view->data() ? static_cast<Interval*>(view->data())->high : qx_smallIntValue(view->value());
}

ProfileNode lessEqProfile{"interval_lessEq"};

// X =< Y, which needs to hear only of a larger low bound of X and a smaller high bound of Y.
class IntervalLessEq : public PropagatorOf<IntervalLessEq, lessEqProfile> {
 public:
  IntervalLessEq(TermWord x, TermWord y) : x_(x), y_(y) {}

  void updateHeapRefs(bool) override { collectFields(x_, y_); }
  TermWord getParameters() const override { return makeParameters(x_, y_); }

  // Lowers X's high to Y's, then raises Y's low to X's, and writes only to a side that still has
  // data. X in 20..40 and Y in 10..50 leave X alone and make Y 20..50. X in 5..1000 with Y = 4
  // gives X the empty 5..4 and fails. It is entailed once no value of X exceeds one of Y.
  PropagateResult propagate() override {
    ++runs;
    CtVarView x(x_), y(y_);
    if (x->data()) static_cast<Interval*>(x->data())->high = std::min(highOf(x), highOf(y));
    if (y->data()) static_cast<Interval*>(y->data())->low = std::max(lowOf(y), lowOf(x));
    if (lowOf(x) > highOf(x) || lowOf(y) > highOf(y)) return PropFailed;
    return highOf(x) <= lowOf(y) ? leaveEntailed(x, y) : leaveAll(x, y);
  }

  // Shared by all instances, so a test resets it after posting and counts only the runs that
  // follow.
  static inline int runs = 0;

 private:
  TermWord x_, y_;
};

BuiltinStatus BIintervalLessEq(TermWord* x, const int* locations) {
  PropagatorCall call(BIintervalLessEq, x, locations, 2, "interval,interval");
  // The inner lambda copies the events, since it outlives the call that makes it.
  const auto on = [](EventMask events) {
    return [events](ArgExpectation& checker, TermWord term) {
      return checker.expectCtVar(term, &intervals, events);
    };
  };
  // Y's low follows from X's low and X's high from Y's high, so the other two bounds could at most
  // bring entailment earlier.
  if (!call.tolerate(0, on(LowMoved)).tolerate(1, on(HighMoved)).ready()) return call.status();
  return call.impose(new IntervalLessEq(call[0], call[1]));
}

class CtVariableTest : public MachineTest {
 protected:
  static BuiltinStatus tell(TermWord term, int low, int high) {
    return tellCt(term, new Interval(low, high), &intervals);
  }
  // Low must be less than high, or the tell binds the variable to a value.
  static TermWord newVar(int low, int high) {
    const TermWord variable = qx_makeVariable();
    EXPECT_EQ(tell(variable, low, high), StatusProceed);
    return variable;
  }
  // Gives the printed result, the expected type and argument position of a type error, or "waits".
  // A plain failure reads as "waits" too, as it leaves the result undetermined.
  static std::string answer(const char* builtin, TermWord term) {
    const Root out = qx_makeVariable();
    if (callBuiltin(builtin, {term, out}) == StatusRaiseFillIn) {
      const RecordView error(qx_recordField(machine.exception.value, qx_makeSmallInt(1)));
      return "error " + textOf(error[3]) + " " + textOf(error[4]);
    }
    runUntilIdle();
    return qx_isDetermined(out) ? textOf(out) : "waits";
  }
};

TEST_F(CtVariableTest, TheModuleSeesTheSystemThroughItsDefinition) {
  const Root x = qx_makeVariable(), free = qx_makeVariable();
  const int64_t made = statistics.fdVariables;
  EXPECT_EQ(tellCt(x, nullptr, &intervals), StatusProceed);
  EXPECT_EQ(statistics.fdVariables - made, 1);  // As "fd.variables" shows.
  // Without a constraint, nothing is told to a value or to a variable of the system.
  EXPECT_EQ(tellCt(qx_makeSmallInt(5000), nullptr, &intervals) + tellCt(x, nullptr, &intervals),
            2 * StatusProceed);
  TermWord isCt = 0;
  callBuiltin("CTB.isB", {x}, &isCt);
  EXPECT_EQ(textOf(isCt) + " " + answer("CTB.getNameAsAtom", x) + " " + answer("CTB.getConstraintAsAtom", x),
            "true interval '0..1000'");
  // An integer is its own name, while a finite domain variable is of another kind and is refused.
  EXPECT_EQ(
      answer("CTB.getNameAsAtom", qx_makeSmallInt(5)) + " " + answer("CTB.getNameAsAtom", newFdVar(0, 3)),
      "5 error 'QxCtVariable<ConstraintData>' 1");
  callBuiltin("CTB.isB", {free}, &isCt);
  EXPECT_EQ(textOf(isCt) + " " + answer("CTB.getNameAsAtom", free), "false waits");

  // Telling narrows, and a constraint that leaves one value binds.
  EXPECT_EQ(tell(x, 3, 7), StatusProceed);
  // The failed tell must leave 3..7 in place, as the next line checks.
  EXPECT_EQ(tell(x, 8, 9), StatusFail);
  EXPECT_EQ(textOf(x), "_interval:3..7");
  EXPECT_EQ(tell(free, 4, 4), StatusProceed);
  EXPECT_EQ(textOf(free), "4");
  // 5 lies in 0..9 but not in 6..9, so one call proceeds and the other fails, adding zero to the
  // sum.
  EXPECT_EQ(tell(qx_makeSmallInt(5), 0, 9) + tell(qx_makeSmallInt(5), 6, 9), StatusProceed);
  EXPECT_EQ(tell(newFdVar(0, 9), 0, 9), StatusFail);
}

TEST_F(CtVariableTest, APropagatorHearsOnlyOfTheEventsItWaitsFor) {
  const Root x = newVar(0, 1000), y = newVar(0, 1000), free = qx_makeVariable();
  post(BIintervalLessEq, {x, y});
  IntervalLessEq::runs = 0;
  tell(y, 0, 50);
  runUntilIdle();
  EXPECT_EQ(textOf(qx_makeList({x, y})) + std::to_string(IntervalLessEq::runs),
            "[_interval:0..50 _interval:0..50]1");
  tell(x, 0, 40);  // X's high bound, which no one waits for.
  // Y's low bound is not waited for either, so the count stays at 1.
  tell(y, 10, 50);
  runUntilIdle();
  EXPECT_EQ(textOf(qx_makeList({x, y})) + std::to_string(IntervalLessEq::runs),
            "[_interval:0..40 _interval:10..50]1");
  tell(x, 20, 40);
  runUntilIdle();
  EXPECT_EQ(textOf(qx_makeList({x, y})) + std::to_string(IntervalLessEq::runs),
            "[_interval:20..40 _interval:20..50]2");

  // Imposing makes a free variable one of the system; unification and binding wake as for every kind.
  post(BIintervalLessEq, {free, qx_makeSmallInt(30)});
  EXPECT_EQ(textOf(free), "_interval:0..30");
  // 0..30 meets 20..50 and leaves 20..30; the new high bound of Y then wakes the first propagator,
  // which cuts X from 20..40 to 20..30.
  postEqual(free, y);
  runUntilIdle();
  EXPECT_EQ(textOf(qx_makeList({x, y})), "[_interval:20..30 _interval:20..30]");
  postEqual(x, qx_makeSmallInt(25));
  runUntilIdle();
  EXPECT_EQ(textOf(qx_makeList({x, y, free})), "[25 _interval:25..30 _interval:25..30]");
}

TEST_F(CtVariableTest, AnOuterVariableChangesOnlyInTheSpace) {
  const Root x = newVar(0, 1000);
  std::string inside;
  TestSpace space([&] {
    post(BIintervalLessEq, {x, qx_makeSmallInt(9)});
    EXPECT_EQ(tell(x, 2, 1000), StatusProceed);
    inside = textOf(x);
    return names::unit;
  });
  EXPECT_EQ(inside + " " + textOf(x), "_interval:2..9 _interval:0..1000");
  // Told outside, the larger low bound must reach the space, where 2..9 becomes 5..9.
  tell(x, 5, 1000);
  space.run([&](TermWord) { inside = textOf(x); });
  EXPECT_EQ(inside, "_interval:5..9");
  collect();
  // The binding stays local to the space, which is then blocked while X outside keeps 5..1000.
  space.run([&](TermWord) { postEqual(x, qx_makeSmallInt(7)); });
  EXPECT_EQ(textOf(x) + " " + space.status(), "_interval:5..1000 blocked(_)");
  EXPECT_EQ(TestSpace([&] {
              post(BIintervalLessEq, {x, qx_makeSmallInt(4)});
              return names::unit;
            }).isFailed(),
            true);
}

}  // namespace
