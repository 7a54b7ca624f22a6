// The base classes that hold the arguments of finite-domain propagators. A shape lists them as parameters and
// keeps them across collections, so that a class on top of it only has to propagate.
//
// Arguments may be one and the same variable, and then their views share one domain. So a rule that narrows
// one argument may have changed another behind its back, and a propagator may end with all its arguments
// determined only after a pass that has seen their values.
#pragma once

#include "constraints/fixpoint.h"
#include "constraints/propagator_base.h"
#include "libfd/profiles.h"
#include "libfd/relation.h"

// Whether two of the terms are one variable.
inline bool sharesVariable(std::initializer_list<TermWord> terms) {
  for (auto a = terms.begin(); a != terms.end(); ++a) {
    for (auto b = terms.begin(); b != a; ++b) {
      if (isSameVariable(*a, *b)) return true;
    }
  }
  return false;
}

// A pass whose result is its own fixpoint when the arguments are distinct. Where they share a variable, a
// later rule of the pass can take away what an earlier one relied on, so then the pass is repeated.
bool passToFixpoint(bool isShared, auto pass, const auto&... views) {
  return isShared ? untilStable(pass, views...) : pass();
}

class BinaryPropagator : public Propagator {
 public:
  BinaryPropagator(TermWord x, TermWord y) : x_(x), y_(y) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(x_, y_); }
  TermWord getParameters() const override { return makeParameters(x_, y_); }

 protected:
  TermWord x_, y_;
};

class TernaryPropagator : public Propagator {
 public:
  TernaryPropagator(TermWord x, TermWord y, TermWord z) : x_(x), y_(y), z_(z) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(x_, y_, z_); }
  TermWord getParameters() const override { return makeParameters(x_, y_, z_); }

 protected:
  TermWord x_, y_, z_;
};

// |x - y| compared with z, and an offset for the strict relations.
class DistancePropagator : public TernaryPropagator {
 public:
  DistancePropagator(TermWord x, TermWord y, TermWord z, int c) : TernaryPropagator(x, y, z), c_(c) {}

 protected:
  TermWord buildParameters(RelationAtom relation) const {
    return makeParameters(x_, y_, relationText(relation), z_, c_);
  }

  int c_;
};

class VarIntVarPropagator : public Propagator {
 public:
  VarIntVarPropagator(TermWord x, int c, TermWord z) : x_(x), z_(z), c_(c) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(x_, z_); }
  TermWord getParameters() const override { return makeParameters(x_, c_, z_); }

 protected:
  TermWord x_, z_;
  int c_;
};

class VarVarIntPropagator : public BinaryPropagator {
 public:
  VarVarIntPropagator(TermWord x, TermWord y, int c) : BinaryPropagator(x, y), c_(c) {}

  TermWord getParameters() const override { return makeParameters(x_, y_, c_); }

 protected:
  int c_;
};

// Two tasks: their starts and their durations.
class DisjointPropagator : public BinaryPropagator {
 public:
  DisjointPropagator(TermWord x, int dx, TermWord y, int dy) : BinaryPropagator(x, y), dx_(dx), dy_(dy) {}

  TermWord getParameters() const override { return makeParameters(x_, dx_, y_, dy_); }

 protected:
  int dx_, dy_;
};

// The same, and the order between them.
class DisjointCPropagator : public DisjointPropagator {
 public:
  DisjointCPropagator(TermWord x, int dx, TermWord y, int dy, TermWord b)
      : DisjointPropagator(x, dx, y, dy), b_(b) {}

  void updateHeapRefs(bool collecting) override {
    DisjointPropagator::updateHeapRefs(collecting);
    collectFields(b_);
  }
  TermWord getParameters() const override { return makeParameters(x_, dx_, y_, dy_, b_); }

 protected:
  TermWord b_;
};

class VectorPropagator : public Propagator {
 public:
  explicit VectorPropagator(TermWord xs) : xs_(makeTermArray(xs)) {}
  explicit VectorPropagator(TermArray xs) : xs_(std::move(xs)) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(xs_); }
  TermWord getParameters() const override { return makeParameters(xs_); }

 protected:
  TermArray xs_;
};

// How many of the terms equal the value: t.
class CountingPropagator : public VectorPropagator {
 public:
  CountingPropagator(TermWord t, TermWord xs, TermWord v)
      : VectorPropagator(xs), t_(t), v_(qx_smallIntValue(v)) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(t_, xs_); }
  TermWord getParameters() const override { return makeParameters(t_, xs_, v_); }

 protected:
  TermWord t_;
  int v_;
};

// The i-th of the integers is v.
class ElementPropagator : public Propagator {
 public:
  ElementPropagator(TermWord i, TermWord ms, TermWord v) : i_(i), v_(v), ms_(makeIntArray(ms)) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(i_, v_, ms_); }
  TermWord getParameters() const override { return makeParameters(i_, ms_, v_); }

 protected:
  TermWord i_, v_;
  IntArray ms_;
};

// An integer for each term.
class VectorIntsPropagator : public VectorPropagator {
 public:
  VectorIntsPropagator(TermWord xs, TermWord ms) : VectorPropagator(xs), ms_(makeIntArray(ms)) {}
  // The creator fills the arrays.
  explicit VectorIntsPropagator(int count) : VectorPropagator(TermArray(count)), ms_(count) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(xs_, ms_); }
  TermWord getParameters() const override { return makeParameters(xs_, ms_); }

 protected:
  IntArray ms_;
};

// Tasks on one resource: their starts, durations and uses, and its capacity.
class TaskUsePropagator : public VectorPropagator {
 public:
  TaskUsePropagator(TermWord xs, TermWord ds, TermWord us, int cap)
      : VectorPropagator(xs), ds_(makeIntArray(ds)), us_(makeIntArray(us)), cap_(cap) {}
  // The creator fills the arrays.
  TaskUsePropagator(int count, int cap)
      : VectorPropagator(TermArray(count)), ds_(count), us_(count), cap_(cap) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(xs_, ds_, us_); }
  TermWord getParameters() const override { return makeParameters(xs_, ds_, us_, cap_); }

 protected:
  IntArray ds_, us_;
  int cap_;
};
