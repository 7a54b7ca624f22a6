// Generic constraint variables: variables of a constraint system that the kernel knows only through two
// interfaces, the constraint and the system's definition.
//
// A system derives its constraint from ConstraintData and registers one ConstraintDefinition. The kernel then
// gives its variables what every constrained kind has: telling, binding and unification inside and across
// spaces, event lists woken by the changes that the constraint reports, views for propagators (CtVarView),
// the argument check expectCtVar, and the module CTB.
//
// A constraint lives on the heap and is copied byte for byte, like a propagator: it owns no memory off the
// heap and holds no terms. A propagator narrows the constraint of its view in place.
#pragma once

#include <string>

#include "constraints/expectation.h"
#include "constraints/kind_rules.h"
#include "constraints/view.h"

// A summary of a constraint, taken before a change. It differs from the summary afterwards exactly when the
// constraint has become stronger.
using CtSnapshot = uint64_t;

class ConstraintData;

// What a change is measured against: a tell or a unification makes a new constraint, which the old one may
// be weaker than; a view narrows its constraint in place, which only the summary shows.
struct CtBefore {
  CtSnapshot summary;
  Low<ConstraintData> data;
};

class ConstraintData {
 public:
  virtual ~ConstraintData() = default;

  static void* operator new(size_t size) { return qx_alignedFreeListAlloc(size); }
  static void operator delete(void* block, size_t size) { qx_alignedFreeListFree(block, size); }

  virtual size_t sizeOf() const = 0;

  // It admits exactly one value, which is then the answer of toValue.
  virtual bool isValue() const = 0;
  virtual TermWord toValue() const = 0;

  // False once it admits nothing.
  virtual bool isValid() const = 0;

  // Whether the other, of the same system, admits strictly less: telling it would change something.
  virtual bool isWeakerThan(const ConstraintData& other) const = 0;

  // The conjunction, as a new constraint. The other is of the same system.
  virtual ConstraintData* unify(const ConstraintData& other) const = 0;

  // Whether a determined term satisfies it.
  virtual bool isIn(TermWord value) const = 0;

  virtual CtSnapshot snapshot() const = 0;
  // Bit k selects the system's event list k: what has happened since the summary was taken.
  virtual EventMask eventMask(CtSnapshot before) const = 0;

  virtual std::string toString(int depth) const = 0;

  // A heap copy.
  ConstraintData* copy() const;
};

class ConstraintDefinition {
 public:
  // Registers the system. A definition lives as long as the process.
  ConstraintDefinition();
  ConstraintDefinition(const ConstraintDefinition&) = delete;
  ConstraintDefinition& operator=(const ConstraintDefinition&) = delete;
  virtual ~ConstraintDefinition() = default;

  virtual int eventCount() const = 0;
  virtual const char* name() const = 0;
  // A new constraint that admits every value of the system.
  virtual ConstraintData* leastConstraint() const = 0;
  // Whether a determined term is a value of the system.
  virtual bool isValueOfDomain(TermWord value) const = 0;

  // Two definitions are one system when these agree.
  uint32_t identity() const { return identity_; }

 private:
  uint32_t identity_;
};

// The constraint of a variable, or the value that a view of a value sees.
class CtConstraint {
 public:
  CtConstraint() = default;  // Failed.
  CtConstraint(ConstraintData* data, const ConstraintDefinition* definition);
  static CtConstraint ofValue(TermWord value) {
    CtConstraint constraint;
    constraint.value_ = value;
    return constraint;
  }

  // Null for the constraint of a value.
  ConstraintData* data() const { return data_; }
  const ConstraintDefinition* definition() const;
  TermWord value() const { return value_; }

  bool isFailed() const { return !data_ ? value_ == 0 : !data_->isValid(); }

 private:
  Low<ConstraintData> data_ = nullptr;
  uint32_t identity_ = 0;
  TermWord value_ = 0;
};

struct CtVariable : ConstrainedVariable {
  CtVariable(CtConstraint constraint, Low<SuspensionList>* lists)
      : ConstrainedVariable(VarKindCt), constraint(constraint), lists(lists) {}

  CtConstraint constraint;
  Low<Low<SuspensionList>> lists;  // One for each event of the system.
};

struct CtKind {
  using Constraint = CtConstraint;
  using Snapshot = CtBefore;

  static CtConstraint copy(const CtConstraint& constraint);
  static CtConstraint conjunction(const CtConstraint& a, const CtConstraint& b);
  static CtConstraint fromValue(TermWord value) { return CtConstraint::ofValue(value); }
  static bool isFailed(const CtConstraint& constraint) { return constraint.isFailed(); }
  static bool isValue(const CtConstraint& constraint) {
    return !constraint.data() || constraint.data()->isValue();
  }
  static TermWord toValue(const CtConstraint& constraint) {
    return constraint.data() ? constraint.data()->toValue() : constraint.value();
  }
  static bool admits(const CtConstraint& constraint, TermWord value);
  static void print(qxostream& stream, const CtConstraint& constraint);

  static Snapshot snapshot(const CtConstraint& constraint) {
    ConstraintData* data = constraint.data();
    return {data ? data->snapshot() : 0, data};
  }
  static bool hasChanged(Snapshot before, const CtConstraint& constraint);
  static EventMask eventsOfView(Snapshot before, const CtConstraint& constraint) {
    return constraint.data() ? constraint.data()->eventMask(before.summary) : NoEventLists;
  }
  static EventMask eventsOfTell(Snapshot before, const CtConstraint& constraint) {
    return eventsOfView(before, constraint);
  }

  static bool owns(const VarObject* variable) { return variable->kind == VarKindCt; }
  static CtConstraint* storedIn(ConstrainedVariable* variable) { return &from(variable)->constraint; }
  static const CtConstraint& constraintOf(ConstrainedVariable* variable) {
    return from(variable)->constraint;
  }
  static EventLists eventLists(ConstrainedVariable* variable);
  static ConstrainedVariable* make(CtConstraint&& constraint);
  static void store(ConstrainedVariable* variable, CtConstraint&& constraint);
  static void release(ConstrainedVariable* variable);
  static ConstrainedVariable* duplicate(ConstrainedVariable* variable);

 private:
  static CtVariable* from(ConstrainedVariable* variable) { return static_cast<CtVariable*>(variable); }
};

using CtRules = KindRules<CtKind>;
extern template struct KindRules<CtKind>;

using CtVarView = VarView<CtKind>;

// Makes the kind known to the machine.
void initGenericConstraints();

// Tells a constraint of the system to any term. Without one, it only makes a variable of the system of a
// free one. The variable takes a copy.
BuiltinStatus tellCt(TermWord term, ConstraintData* constraint, const ConstraintDefinition* definition);

// The generic variable that a dereferenced word holds, or null.
inline CtVariable* ctVariableOf(TermWord word) {
  return CtRules::isVariable(word) ? static_cast<CtVariable*>(qx_varObject(word)) : nullptr;
}

const BuiltinDescriptor* mod_int_CTB();
