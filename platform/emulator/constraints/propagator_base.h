// What it takes to write a propagator: a base class for the routine members, and the operations that a
// running propagator has on itself.
//
//   inline constinit ProfileNode lessEqProfile{"fdp_lessEq"};
//
//   class LessEq : public PropagatorOf<LessEq, lessEqProfile> {
//    public:
//     LessEq(TermWord x, TermWord y) : x_(x), y_(y) {}
//     void updateHeapRefs(bool) override { collectFields(x_, y_); }
//     TermWord getParameters() const override { return makeParameters(x_, y_); }
//     PropagateResult propagate() override;
//     ...
//
// A running propagator is not woken by its own narrowing. It must reach its own fixpoint or answer
// PropScheduled.
#pragma once

#include <string>

#include "constraints/fd_view.h"
#include "constraints/heap_array.h"
#include "machine/propagator.h"
#include "terms/list.h"
#include "terms/number.h"

// `Shape` may be a base class that holds the arguments; its constructors are inherited. Classes may share a
// node.
template <class Derived, ProfileNode& profile, class Shape = Propagator>
class PropagatorOf : public Shape {
 public:
  using Shape::Shape;

  size_t sizeOf() const override {
    static_assert(alignof(Derived) <= 8, "The heap aligns to 8 bytes at most.");
    return sizeof(Derived);
  }
  ProfileNode* getProfile() const override { return &profile; }
};

int nextOrderNumber();

// A shape whose propagators run last in their space, in the order of their creation.
template <class Shape = Propagator>
class NonMonotonic : public Shape {
 public:
  using Shape::Shape;

  bool isMonotonic() const override { return false; }
  int getOrder() const override { return order_; }

 private:
  int order_ = nextOrderNumber();
};

// For updateHeapRefs: takes terms, domains, and whatever has an updateHeapRefs, such as arrays and stream
// views.
inline void collectField(TermWord& term) { qx_gcTerm(&term); }
inline void collectField(FiniteDomain& domain) { domain.copyDescriptor(); }
void collectField(auto& field) { field.updateHeapRefs(); }
void collectFields(auto&... fields) { (collectField(fields), ...); }

// For getParameters: the list of terms, integers, atom texts, and arrays as lists of them.
inline TermWord parameterTerm(TermWord term) { return term; }
inline TermWord parameterTerm(const char* atom) { return qx_atomFromString(atom); }
TermWord parameterTerm(std::signed_integral auto number) { return qx_intFromLong(number); }
TermWord parameterTerm(const std::ranges::range auto& items) requires(
    !std::is_array_v<std::remove_reference_t<decltype(items)>>) {
  ListBuilder list;
  for (const auto& item : items) list.add(parameterTerm(item));
  return list.finish();
}
TermWord makeParameters(const auto&... parameters) { return qx_makeList({parameterTerm(parameters)...}); }

// In its first run, and whenever some of its variables may have become one since the last.
inline bool isUnifyFlagged() { return currentPropagator->has(PropagatorFlag::Unified); }

// These end the running propagator, which returns their result. Its views must have been left.

// The other takes over its variables and events, and runs at once, unify-flagged.
PropagateResult replaceBy(Propagator* other);
PropagateResult replaceByEquality(TermWord a, TermWord b);
inline PropagateResult replaceByInt(TermWord term, int value) {
  return replaceByEquality(term, qx_makeSmallInt(value));
}

// These two do nothing and answer false for a determined term.

// Makes the running propagator wait for any change of one more variable.
bool suspendOnVar(TermWord term);
// Notes a variable for the next spawn.
bool addSpawnVar(FdEvent event, TermWord term);

// Imposes another propagator on the noted variables. It runs after the running one.
void spawn(Propagator* other);

// A counted record of the current board, scheduled and unify-flagged but in no queue.
PropagatorRecord* makePropagatorRecord(Propagator* propagator);

// Such as {fdp_plus X{1#5} 3 _{0#9}}, with "order#" in front for one that is not monotonic.
void printPropagator(qxostream& stream, const Propagator* propagator);
std::string propagatorToString(const Propagator* propagator);
