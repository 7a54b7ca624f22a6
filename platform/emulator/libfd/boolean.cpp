// The connectives of 0/1 variables. They look at determined values and at repeated variables only, and end
// as soon as they can: by narrowing, by unifying two of their variables, or as a negation.
#include "libfd/posting.h"

#define QX_BOOL_TYPES_2 QX_TYPE_BOOL "," QX_TYPE_BOOL
#define QX_BOOL_TYPES_3 QX_BOOL_TYPES_2 "," QX_TYPE_BOOL

namespace {

// One run of a connective: its views and the steps that its rules are made of.
class BoolRun {
 public:
  explicit BoolRun(std::initializer_list<TermWord> terms) : views_(terms.size()) {
    std::ranges::copy(terms, terms_);
    for (size_t i = 0; i < terms.size(); ++i) views_[i].read(terms_[i]);
  }

  // The value of an argument, or -1 while it is open.
  int valueOf(int argument) const { return views_[argument]->getSingleElement(); }
  bool isSame(int a, int b) const { return isSameVariable(terms_[a], terms_[b]); }

  PropagateResult sleep() { return leaveAll(views_); }
  // Narrows one argument to a value, and is done.
  PropagateResult set(int argument, int value) {
    return views_[argument]->keepOnly(value) ? leaveEntailed(views_) : PropFailed;
  }
  PropagateResult set(int argument, int value, int other, int otherValue) {
    return views_[argument]->keepOnly(value) ? set(other, otherValue) : PropFailed;
  }
  PropagateResult equate(int a, int b) {
    leaveAll(views_);
    return replaceByEquality(terms_[a], terms_[b]);
  }
  PropagateResult negate(int a, int b);

 private:
  TermWord terms_[3] = {};
  FdViews views_;
};

// x = not y
struct NegaPropagator : PropagatorOf<NegaPropagator, negaProfile, BinaryPropagator> {
  using PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    BoolRun run{x_, y_};
    if (const int x = run.valueOf(0); x >= 0) return run.set(1, 1 - x);
    if (const int y = run.valueOf(1); y >= 0) return run.set(0, 1 - y);
    return run.isSame(0, 1) ? PropFailed : run.sleep();
  }
};

PropagateResult BoolRun::negate(int a, int b) {
  leaveAll(views_);
  return replaceBy(new NegaPropagator(terms_[a], terms_[b]));
}

enum { X, Y, Z };

// z = x ∧ y, and z = x ∨ y for the dual, which exchanges 0 and 1.
template <bool isDual>
PropagateResult propagateJunction(BoolRun& run) {
  const int neutral = isDual ? 0 : 1, absorbing = 1 - neutral;
  for (const int side : {X, Y}) {
    if (const int value = run.valueOf(side); value >= 0)
      return value == neutral ? run.equate(side == X ? Y : X, Z) : run.set(Z, absorbing);
  }
  if (run.valueOf(Z) == neutral) return run.set(X, neutral, Y, neutral);
  return run.isSame(X, Y) ? run.equate(X, Z) : run.sleep();
}

// z = (x ≠ y), and z = (x = y) for the dual.
template <bool isDual>
PropagateResult propagateComparison(BoolRun& run) {
  const int equal = isDual ? 1 : 0;
  const int x = run.valueOf(X), y = run.valueOf(Y);
  if (x >= 0 && y >= 0) return run.set(Z, x == y ? equal : 1 - equal);
  if (const int z = run.valueOf(Z); z >= 0) return z == equal ? run.equate(X, Y) : run.negate(X, Y);
  if (run.isSame(X, Y)) return run.set(Z, equal);
  if (run.isSame(X, Z)) return run.set(Y, equal);
  if (run.isSame(Y, Z)) return run.set(X, equal);
  return run.sleep();
}

// z = (x → y)
PropagateResult propagateImplication(BoolRun& run) {
  if (const int x = run.valueOf(X); x >= 0) return x == 1 ? run.equate(Y, Z) : run.set(Z, 1);
  if (const int y = run.valueOf(Y); y >= 0) return y == 0 ? run.negate(X, Z) : run.set(Z, 1);
  if (run.valueOf(Z) == 0) return run.set(X, 1, Y, 0);
  return run.isSame(X, Y) ? run.set(Z, 1) : run.sleep();
}

template <PropagateResult rules(BoolRun&), ProfileNode& profile>
struct ConnectivePropagator : PropagatorOf<ConnectivePropagator<rules, profile>, profile, TernaryPropagator> {
  using ConnectivePropagator::PropagatorOf::PropagatorOf;

  PropagateResult propagate() override {
    BoolRun run{this->x_, this->y_, this->z_};
    return rules(run);
  }
};

template <PropagateResult rules(BoolRun&), ProfileNode& profile>
BuiltinStatus imposeConnective(BuiltinFunction builtin, TermWord* x, const int* locations) {
  PropagatorCall call(builtin, x, locations, 3, QX_BOOL_TYPES_3);
  return imposeWithOneFree<ConnectivePropagator<rules, profile>, 0, 1, 2>(call, expect::boolVar);
}

}  // namespace

BuiltinStatus BIfdConj(TermWord* x, const int* locations) {
  return imposeConnective<propagateJunction<false>, conjProfile>(BIfdConj, x, locations);
}

BuiltinStatus BIfdDisj(TermWord* x, const int* locations) {
  return imposeConnective<propagateJunction<true>, disjProfile>(BIfdDisj, x, locations);
}

BuiltinStatus BIfdExor(TermWord* x, const int* locations) {
  return imposeConnective<propagateComparison<false>, exorProfile>(BIfdExor, x, locations);
}

BuiltinStatus BIfdImpl(TermWord* x, const int* locations) {
  return imposeConnective<propagateImplication, implProfile>(BIfdImpl, x, locations);
}

BuiltinStatus BIfdEqui(TermWord* x, const int* locations) {
  return imposeConnective<propagateComparison<true>, equiProfile>(BIfdEqui, x, locations);
}

BuiltinStatus BIfdNega(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdNega, x, locations, 2, QX_BOOL_TYPES_2);
  return imposeWithOneFree<NegaPropagator, 0, 1>(call, expect::boolVar);
}
