// The modules Procedure and Exception.
#include "builtins/control.h"

#include "builtins/args.h"
#include "machine/unify.h"

namespace {

BuiltinStatus BIprocedureArity(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(procedure, args.procedure(0));
  return args.intResult(1, qx_procArity(qx_constObject(procedure)));
}

BuiltinStatus BIprocedureApply(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(procedure, args.value(0));
  return applyList(procedure, args[1]);
}

BuiltinStatus BIraise(TermWord* x, const int* locations) { return raiseDebug(Args{x, locations}[0]); }

BuiltinStatus BIraiseError(TermWord* x, const int* locations) { return raiseError(Args{x, locations}[0]); }

BuiltinStatus applyPair(TermWord call) {
  if (!qx_isTuple(call, atoms::hash, 2)) {
    return raiseException(atoms::error, atoms::system, "applyList: pair expected", {call});
  }
  return applyList(RecordView(call)[0], RecordView(call)[1]);
}

// Queues all of the calls or none: a builtin that has waited starts over, and one that raises is abandoned.
BuiltinStatus applyAll(TermWord calls) {
  QX_TRY(requireShape(qx_checkList(calls), 0, "finite List"));
  const size_t queuedBefore = machine.pendingCalls.size();
  for (const TermWord call : ListElements(calls)) {
    if (const BuiltinStatus status = applyPair(call); status != StatusRunPending) {
      machine.pendingCalls.truncate(queuedBefore);
      return status;
    }
  }
  return StatusRunPending;
}

BuiltinStatus obey(TermWord action, TermWord controlVariables) {
  if (action == names::unit) return StatusProceed;
  const auto field = [&](uint32_t index) { return RecordView(action)[index]; };
  if (qx_isTuple(action, atoms::unify, 2)) return qx_unifyTerms(field(0), field(1));
  if (qx_isTuple(action, atoms::exception, 1)) return raiseTerm(field(0));
  if (qx_isTuple(action, atoms::apply, 2)) return applyList(field(0), field(1));
  if (qx_isTuple(action, atoms::applyList, 1)) return applyAll(field(0));
  return raiseException(atoms::error, atoms::system, "controlVarHandler: no action found",
                        {controlVariables});
}

}  // namespace

BuiltinStatus applyList(TermWord procedure, TermWord arguments) {
  const ListShape shape = qx_checkList(arguments);
  QX_TRY(requireShape(shape, 1, "finite List"));
  procedure = qx_follow(procedure);
  if (!qx_isProcedure(procedure) && !isConstOf<ObjectRecord>(procedure)) {
    return raiseTypeError(0, "Procedure or Object");
  }
  // No procedure can take more arguments than there are registers.
  if (shape.length > int{XRegisterCount}) return raiseKernelError("arity", procedure, arguments);
  machine.appendPendingCall(procedure, qx_makeVector(qx_listToVector(arguments)));
  return StatusRunPending;
}

BuiltinStatus BIcontrolVarHandler(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(variables, args.list(0));
  for (const TermWord action : ListElements(variables)) {
    if (qx_isValue(action)) return obey(action, variables);
  }
  for (const TermWord variable : ListElements(variables)) qx_suspendOn(variable);
  return StatusSuspend;
}

BuiltinStatus BIfail(TermWord* /*x*/, const int* /*locations*/) { return StatusFail; }

const BuiltinDescriptor* mod_int_Procedure() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isProcedure>},
      {"arity", 1, 1, BIprocedureArity},
      {"apply", 2, 0, BIprocedureApply},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Exception() {
  static constexpr BuiltinDescriptor Table[] = {
      {"raise", 1, 0, BIraise}, {"raiseError", 1, 0, BIraiseError}, {}};
  return Table;
}
