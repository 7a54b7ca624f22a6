/*
 * Implements the operations by which programs make, narrow and inspect finite sets. An operation
 * checks its arguments first and, if one is still undetermined, returns a status that has the call
 * retried later. Queries read a copy of the constraint and unify the answer with the last
 * argument. Constraints are told through tellFSet, except in cardRange, which calls FsRules
 * directly to choose which propagators wake.
 */
#include "constraints/fs_module.h"

#include "builtins/args.h"
#include "constraints/fs_variable.h"
#include "machine/unify.h"

namespace {

// BIfsGet takes these by reference, because a pointer to a string literal cannot itself be a
// template argument.
constexpr const char* PartTypes = QX_TYPE_FS "," QX_TYPE_FS_DESCRIPTION;
constexpr const char* CountTypes = QX_TYPE_FS "," QX_TYPE_INT;

constexpr const char* DescriptionSyntax =
    "The syntax of a description of a finite set of integers is:\n"
    "   set_descr   ::= simpl_descr | compl(simpl_descr)\n"
    "   simpl_descr ::= range_descr | nil | [range_descr+]\n"
    "   range_descr ::= integer | integer#integer\n"
    "   integer     ::= {0,...,134 217 726}";

// For an argument that is no set: it may still become one, unless it is constrained to be something else.
BuiltinStatus refuseSet(const PropagatorCall& call, int position) {
  return isUnconstrained(call[position]) ? call.retryOn(position) : call.typeError(position);
}

// The result type of the query picks the conversion: glb() gives a list, knownIn() a small
// integer, and cardToTerm() is a term already.
TermWord asTerm(const FSetValue& part) { return part.toTerm(); }
TermWord asTerm(int count) { return qx_makeSmallInt(count); }
TermWord asTerm(TermWord term) { return term; }

template <auto query, const char* const& types>
BuiltinStatus BIfsGet(TermWord* x, const int* locations) {
  const PropagatorCall call(BIfsGet<query, types>, x, locations, 2, types);
  const TermWord set = qx_deref(call[0]);
  if (!isFSet(set)) return refuseSet(call, 0);
  // The constraint is a temporary that lives to the end of this statement, so the reference glb()
  // returns into it is still valid while asTerm reads it.
  return qx_unifyTerms(call[1], asTerm((fsConstraintOf(set).*query)()));
}

BuiltinStatus BIfsIsVarB(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return args.boolResult(1, FsRules::isVariable(qx_deref(args[0])));
}

// Unlike isVarB, this waits while the argument is a reference, so it answers false only for a term
// that is bound to something else.
BuiltinStatus BIfsIsValueB(TermWord* x, const int* locations) {
  const PropagatorCall call(BIfsIsValueB, x, locations, 2, "");
  return qx_isRef(call[0]) ? call.retryOn(0) : qx_unifyTerms(call[1], qx_makeBool(qx_isFSetValue(call[0])));
}

BuiltinStatus BIfsSetValue(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsSetValue, x, locations, 2, QX_TYPE_FS_DESCRIPTION "," QX_TYPE_FS_VALUE);
  if (!call.require(0, expect::domDescr, DescriptionSyntax).ready()) return call.blockingStatus();
  return qx_unifyTerms(call[1], makeFSetValueTerm(call[0]));
}

BuiltinStatus BIfsSet(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsSet, x, locations, 3,
                      QX_TYPE_FS_DESCRIPTION "," QX_TYPE_FS_DESCRIPTION "," QX_TYPE_FS);
  // Both descriptions are checked before ready() is asked, so one call can wait for either of
  // them.
  for (const int bound : {0, 1}) call.require(bound, expect::domDescr, DescriptionSyntax);
  if (!call.ready()) return call.blockingStatus();
  const FSetConstraint set(FSetValue::fromDescription(call[0]), FSetValue::fromDescription(call[1]));
  // Bounds {1 2} and {0#10} give a cardinality of 2 to 11. With {1 20} and {0#10} the lower bound
  // is not within the upper, which is reported as a type error and not as a plain failure.
  return set.isFailed() ? call.typeError(2, "Invalid set description") : tellFSet(call[2], set);
}

// Passes on what is known at this moment. Nothing here links the two sets, so later narrowing of
// one does not reach the other.
BuiltinStatus BIfsClone(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsClone, x, locations, 2, QX_TYPE_FS "," QX_TYPE_FS);
  if (!call.require(0, expect::fsVar<FsEvent::Any>).ready()) return call.blockingStatus();
  return tellFSet(call[1], fsConstraintOf(qx_deref(call[0])));
}

BuiltinStatus BIfsCardRange(TermWord* x, const int* locations) {
  const PropagatorCall call(BIfsCardRange, x, locations, 3, QX_TYPE_INT "," QX_TYPE_INT "," QX_TYPE_FS);
  for (const int bound : {0, 1}) {
    if (!qx_isSmallInt(call[bound]))
      return qx_isRef(call[bound]) ? call.retryOn(bound) : call.typeError(bound);
  }
  if (call.integer(1) < call.integer(0)) return StatusFail;
  if (!isFSet(qx_deref(call[2]))) return refuseSet(call, 2);

  // The stored constraint stays untouched until the outcome is known; the range is tried on a
  // copy.
  const FSetConstraint known = fsConstraintOf(qx_deref(call[2]));
  FSetConstraint narrowed = known;
  if (!narrowed.tellCard(call.integer(0), call.integer(1))) return StatusFail;
  // A set value has no slack left to lose, so it always returns here. The code below may therefore
  // take the argument to be a variable.
  if (!known.isWeakerThan(narrowed)) return StatusProceed;
  // Only a set that the range determines wakes its propagators.
  if (narrowed.isValue()) {
    // For {1 2}..{0#10}, the range 0#2 leaves only {1 2} and ends up here, while 3#5 leaves the
    // bounds open and takes the other branch.
    FsRules::narrow(qx_refCell(call[2]), std::move(narrowed), AllEventLists);
  } else {
    FsRules::narrowUnseen(qx_refCell(call[2]), std::move(narrowed));
  }
  return StatusProceed;
}

BuiltinStatus BIfsValueToString(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(set, args.valueThat(0, qx_isFSetValue, "FSetValue"));
  return args.result(1, qx_makeString(qx_fsetValue(set).toString()));
}

BuiltinStatus BIfsSup(TermWord* x, const int* locations) { return Args{x, locations}.intResult(0, fsSup); }

}  // namespace

// The table is static because the caller keeps only a pointer to it. Operations listed with no
// output take the place for their result as last input.
const BuiltinDescriptor* mod_int_FSB() {
  static constexpr BuiltinDescriptor table[] = {
      {"getLub", 2, 0, BIfsGet<&FSetConstraint::lub, PartTypes>},
      {"getKnownIn", 2, 0, BIfsGet<&FSetConstraint::glb, PartTypes>},
      {"isVarB", 1, 1, BIfsIsVarB},
      {"cardRange", 3, 0, BIfsCardRange},
      {"getNumOfKnownIn", 2, 0, BIfsGet<&FSetConstraint::knownIn, CountTypes>},
      {"setValue", 2, 0, BIfsSetValue},
      {"set", 3, 0, BIfsSet},
      {"getUnknown", 2, 0, BIfsGet<&FSetConstraint::unknown, PartTypes>},
      {"clone", 2, 0, BIfsClone},
      {"getKnownNotIn", 2, 0, BIfsGet<&FSetConstraint::notIn, PartTypes>},
      {"getGlb", 2, 0, BIfsGet<&FSetConstraint::glb, PartTypes>},
      {"getNumOfUnknown", 2, 0, BIfsGet<&FSetConstraint::unknownSize, CountTypes>},
      {"valueToString", 1, 1, BIfsValueToString},
      {"sup", 0, 1, BIfsSup},
      {"getCard", 2, 0, BIfsGet<&FSetConstraint::cardToTerm, CountTypes>},
      {"getNumOfKnownNotIn", 2, 0, BIfsGet<&FSetConstraint::knownNotIn, CountTypes>},
      {"isValueB", 2, 0, BIfsIsValueB},
      {},
  };
  return table;
}
