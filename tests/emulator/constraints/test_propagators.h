// Propagators that exercise the kernel without the propagator libraries.
#pragma once

#include <functional>

#include "constraints/expectation.h"
#include "constraints/propagator_base.h"
#include "constraints/stream_view.h"

// Wraps a plain function as a propagator, so that a test can post one without any library of
// constraints. A builtin made from BIscripted checks the vector in its single argument, goes no
// further unless the elements pass, and imposes a propagator that keeps the terms. Each
// propagation then runs the function on those terms. The bodies lessEq and notEqual keep no state
// between runs, so all they know comes from the domains.
inline constinit ProfileNode testProfile{"test"};

// Each run calls the body with the terms.
class Scripted : public PropagatorOf<Scripted, testProfile> {
 public:
  using Body = PropagateResult (*)(const TermArray& terms);

  Scripted(TermWord vector, Body body) : terms_(makeTermArray(vector)), body_(body) {}

  void updateHeapRefs(bool) override { collectFields(terms_); }
  TermWord getParameters() const override { return parameterTerm(terms_); }
  PropagateResult propagate() override { return body_(terms_); }

 private:
  TermArray terms_;
  Body body_;
};

class NonMonotonicScripted : public PropagatorOf<NonMonotonicScripted, testProfile, NonMonotonic<Scripted>> {
 public:
  using PropagatorOf::PropagatorOf;
};

// The builtin that imposes the body on a vector whose elements pass the check.
template <Scripted::Body body, expect::Check check, class Class = Scripted>
BuiltinStatus BIscripted(TermWord* x, const int* locations) {
  PropagatorCall call(BIscripted<body, check, Class>, x, locations, 1, "vector of test\\, terms");
  if (!call.require(0, expect::vectorOf<check>).ready()) return call.status();
  return call.impose(new Class(call[0], body));
}

// [X Y]: X =< Y
inline PropagateResult lessEq(const TermArray& terms) {
  FdVarView x(terms[0]), y(terms[1]);
  if (!x->keepAtMost(y->max()) || !y->keepAtLeast(x->min())) return PropFailed;
  // With X in 1..5 and Y in 3..4, X shrinks to 1..4 and both stay, since 4 > 3. Had Y been 5..9,
  // nothing later could break the order.
  return x->max() <= y->min() ? leaveEntailed(x, y) : leaveAll(x, y);
}

// [X Y C]: X \= Y + C
inline PropagateResult notEqual(const TermArray& terms) {
  const int offset = qx_smallIntValue(qx_deref(terms[2]));
  // Once both are one variable, only the offset decides.
  if (isUnifyFlagged() && isSameVariable(terms[0], terms[1])) return offset == 0 ? PropFailed : PropEntailed;
  FdVarView x(terms[0]), y(terms[1]);
  if (!x->isSingleton() && !y->isSingleton()) return leaveAll(x, y);
  // With X = 5 and C = 2, Y loses 3. A result of 0 means failure.
  const int left = x->isSingleton() ? y->remove(x->min() - offset) : x->remove(y->min() + offset);
  return left ? leaveEntailed(x, y) : PropFailed;
}

inline constexpr BuiltinFunction BIlessEq = BIscripted<lessEq, expect::intVarBounds>;
inline constexpr BuiltinFunction BInotEqual = BIscripted<notEqual, expect::intVarDet>;
