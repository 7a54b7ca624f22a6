/*
 * Supplies what the shared variable rules need for constraints whose inner form only their own
 * system knows: copying, conjoining, comparing and storing a constraint, and making, duplicating
 * and releasing the variable that holds it. Definitions enter one table, and a constraint names
 * its system by a number that leads there. The definition's event count fixes the length of a
 * variable's list array. Tells come in through tellCt and argument checks through expectCtVar,
 * while the builtins at the end turn a variable's constraint or system name into an atom.
 */
#include "constraints/ct_variable.h"

#include <cstring>
#include <vector>

#include "builtins/args.h"
#include "gc/copier.h"
#include "machine/unify.h"
#include "support/config.h"
#include "terms/printer.h"

template struct KindRules<CtKind>;

namespace {

// By identity, from 1.
std::vector<const ConstraintDefinition*>& definitions() {
  // Built on the first call, so a definition that is a static object elsewhere can register before
  // this file's own statics are set up.
  static std::vector<const ConstraintDefinition*> all;
  return all;
}

BuiltinStatus declare(TermWord variable, ConstraintDefinition* definition) {
  return tellCt(variable, nullptr, definition);
}

}  // namespace

ConstraintData* ConstraintData::copy() const {
  // The bytes include the virtual table pointer, so the copy has the derived type without a
  // constructor call. sizeOf must therefore cover the whole derived object.
  void* block = qx_alignedFreeListAlloc(sizeOf());
  std::memcpy(block, static_cast<const void*>(this), sizeOf());
  return static_cast<ConstraintData*>(block);
}

ConstraintDefinition::ConstraintDefinition() {
  definitions().push_back(this);
  // Read after the push, so 0 stays free for constraints without a system. The third definition
  // gets 3 and is found at index 2.
  identity_ = static_cast<uint32_t>(definitions().size());
}

CtConstraint::CtConstraint(ConstraintData* data, const ConstraintDefinition* definition)
    : data_(data), identity_(definition->identity()) {}

const ConstraintDefinition* CtConstraint::definition() const {
  return identity_ == 0 ? nullptr : definitions()[identity_ - 1];
}

CtConstraint CtKind::copy(const CtConstraint& constraint) {
  // A value has no block to share. A constraint with one needs its own, because a view narrows it
  // in place.
  if (!constraint.data()) return constraint;
  return {constraint.data()->copy(), constraint.definition()};
}

CtConstraint CtKind::conjunction(const CtConstraint& a, const CtConstraint& b) {
  if (a.isFailed() || b.isFailed()) return {};
  // With a value on either side the result is that value or failure. If only a is the value, the
  // next line swaps the two and the call ends here.
  if (!b.data()) return admits(a, b.value()) ? b : CtConstraint();
  if (!a.data()) return conjunction(b, a);
  // Constraints of two systems never meet in one variable.
  if (a.definition() != b.definition()) return {};
  // The result may admit nothing, which isFailed then learns from isValid.
  return {a.data()->unify(*b.data()), a.definition()};
}

bool CtKind::hasChanged(Snapshot before, const CtConstraint& constraint) {
  ConstraintData* data = constraint.data();
  // A variable's constraint is never a value, so one that has become a value is stronger.
  if (!data) return before.data != nullptr;
  if (before.data && before.data != data) return before.data->isWeakerThan(*data);
  // After narrowing in place the block is the same one as before, so only the summary can show a
  // difference.
  return data->snapshot() != before.summary;
}

bool CtKind::admits(const CtConstraint& constraint, TermWord value) {
  value = qx_deref(value);
  if (!constraint.data()) return qx_testEquality(constraint.value(), value) == StatusProceed;
  return constraint.data()->isIn(value);
}

void CtKind::print(qxostream& stream, const CtConstraint& constraint) {
  stream << constraint.definition()->name() << ':';
  if (constraint.data()) {
    stream << constraint.data()->toString(config.printDepth);
  } else {
    qx_printTerm(constraint.value(), stream);
  }
}

EventLists CtKind::eventLists(ConstrainedVariable* variable) {
  CtVariable* ct = from(variable);
  // The length is not stored with the array. A definition must keep giving the same count, since
  // release takes the size of the block from it too.
  return {ct->lists.get(), static_cast<size_t>(ct->constraint.definition()->eventCount())};
}

ConstrainedVariable* CtKind::make(CtConstraint&& constraint) {
  ++statistics.fdVariables;
  const auto count = static_cast<size_t>(constraint.definition()->eventCount());
  auto* lists = heapNewArray<Low<SuspensionList>>(count);
  std::fill_n(lists, count, nullptr);
  return freeListNew<CtVariable>(constraint, lists);
}

void CtKind::store(ConstrainedVariable* variable, CtConstraint&& constraint) {
  CtConstraint& stored = from(variable)->constraint;
  // After a change in place both name the same block, and deleting the old one would destroy the
  // constraint to be kept. Otherwise the variable takes over the new block.
  if (stored.data() == constraint.data()) return;
  if (ConstraintData* old = stored.data()) delete old;
  stored = constraint;
}

void CtKind::release(ConstrainedVariable* variable) {
  CtVariable* ct = from(variable);
  // The variable itself goes last, because the array and its size are read through it. This frees
  // the list heads, not the suspensions behind them.
  qx_freeListFree(ct->lists.get(), eventLists(ct).size_bytes());
  if (ConstraintData* data = ct->constraint.data()) delete data;
  freeListDelete(ct);
}

ConstrainedVariable* CtKind::duplicate(ConstrainedVariable* variable) {
  CtVariable* original = from(variable);
  const EventLists lists = eventLists(original);
  auto* copy = heapNew<CtVariable>(*original);
  // The memberwise copy still points at the first variable's array and constraint, so both are
  // replaced. The size covers just the list heads.
  copy->lists = shallowCopy(lists.data(), lists.size_bytes());
  ConstraintData* data = original->constraint.data();
  copy->constraint = {shallowCopy(data, data->sizeOf()), original->constraint.definition()};
  return copy;
}

void initGenericConstraints() { CtRules::install(VarKindCt); }

BuiltinStatus tellCt(TermWord term, ConstraintData* constraint, const ConstraintDefinition* definition) {
  if (constraint) return CtRules::tell(term, {constraint, definition});
  // Without a constraint there is nothing to tell a value or a generic variable.
  const TermWord word = qx_deref(term);
  if (qx_isValue(word) || ctVariableOf(word)) return StatusProceed;
  return CtRules::tell(term, {definition->leastConstraint(), definition});
}

ExpectResult ArgExpectation::expectCtVar(TermWord term, ConstraintDefinition* definition, EventMask events) {
  const TermWord word = qx_deref(term);
  if (qx_isValue(word)) return definition->isValueOfDomain(word) ? ExpectAccepted : ExpectTypeError;
  if (const CtVariable* variable = ctVariableOf(word)) {
    return variable->constraint.definition() == definition ? collect(term, events) : ExpectTypeError;
  }
  // A variable of another constrained kind cannot join this system. A free or simple one still
  // can, so declare goes along to make it one.
  if (qx_varStatus(word) == VarStatus::Kinded) return ExpectTypeError;
  return refuse(term, {declare, definition});
}

namespace {

constexpr const char* CtbTypes = "QxCtVariable<ConstraintData>,Atom";

BuiltinStatus BIctIsB(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return args.boolResult(1, ctVariableOf(qx_deref(args[0])) != nullptr);
}

// Unifies a generic variable's text with the second argument, and any value with itself.
template <std::string (*text)(const CtVariable* variable)>
BuiltinStatus BIctGetAsAtom(TermWord* x, const int* locations) {
  PropagatorCall call(BIctGetAsAtom<text>, x, locations, 2, CtbTypes);
  const TermWord word = qx_deref(call[0]);
  if (qx_isValue(word)) return qx_unifyTerms(call[1], call[0]);
  if (const CtVariable* variable = ctVariableOf(word))
    return qx_unifyTerms(call[1], qx_atomFromString(text(variable)));
  // An unconstrained variable may yet become a generic one, so the call waits for it. One of
  // another kind is an error at once.
  return isUnconstrained(call[0]) ? call.retryOn(0) : call.typeError(0);
}

std::string constraintText(const CtVariable* variable) {
  return variable->constraint.data()->toString(config.printDepth);
}

std::string definitionName(const CtVariable* variable) { return variable->constraint.definition()->name(); }

}  // namespace

const BuiltinDescriptor* mod_int_CTB() {
  static constexpr BuiltinDescriptor table[] = {
      {"isB", 1, 1, BIctIsB},
      {"getConstraintAsAtom", 2, 0, BIctGetAsAtom<constraintText>},
      {"getNameAsAtom", 2, 0, BIctGetAsAtom<definitionName>},
      {},
  };
  return table;
}
