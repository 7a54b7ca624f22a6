// What follows the checks: waiting, or imposing the propagator.
#include <string_view>

#include "constraints/expectation_lists.h"
#include "constraints/propagator_base.h"
#include "gc/side_tables.h"

namespace {

struct SourcePath {
  std::string_view directory;
  std::string_view file;
};

SourcePath splitSourcePath(std::string_view name) {
  const size_t separator = name.find_last_of("/\\");
  if (separator == name.npos) return {"", name};
  return {name.substr(0, separator), name.substr(separator + 1)};
}

// Notes where the running thread stands as the place that the propagator comes from.
void noteLocation(PropagatorRecord* record) {
  ThreadRecord* thread = machine.currentThread;
  if (!thread) return;
  const TermWord frames = thread->stack->stackTrace(thread, false, 1);
  if (!qx_isPair(frames)) return;
  const auto field = [&](TermWord feature, TermWord otherwise) {
    const TermWord value = qx_recordField(qx_head(frames), feature);
    return value ? qx_follow(value) : otherwise;
  };
  const TermWord name = field(atoms::file, atoms::empty);
  const SourcePath path = splitSourcePath(qx_isAtom(name) ? qx_literalPrintName(name) : "");
  qx_procInfoTableFind(
      record, qx_makeRecord(atoms::propLocation, {{atoms::file, qx_atomFromString(path.file)},
                                                  {atoms::line, field(atoms::line, names::unit)},
                                                  {atoms::column, field(atoms::column, names::unit)},
                                                  {atoms::path, qx_atomFromString(path.directory)}}));
}

// One variable may be waited for as two kinds, so each declaration is told.
BuiltinStatus declareFreeVariables() {
  for (size_t index = suspendList.size(); index-- > 0;) {
    const auto [variable, declaration] = suspendList[index];
    const BuiltinStatus status =
        declaration.declare ? declaration.declare(variable, declaration.definition) : StatusProceed;
    if (status != StatusProceed) return status;
  }
  return StatusProceed;
}

// The first run may have bound or replaced the variables, so they are looked up again.
void attachToVariables(PropagatorRecord* record) {
  const auto attach = [record](TermWord term, EventMask events) {
    term = qx_follow(term);
    if (qx_isRef(term)) attachPropagator(record, qx_refCell(term), events);
  };
  for (; !imposeList.empty(); imposeList.pop_back())
    attach(imposeList.back().variable, imposeList.back().events);
  for (; !suspendList.empty(); suspendList.pop_back()) attach(suspendList.back().variable, NoEventLists);
}

}  // namespace

BuiltinStatus suspendBuiltinOnVars(BuiltinFunction builtin, std::span<const TermWord> arguments,
                                   std::span<const TermWord> variables) {
  ThreadRecord* thread = qx_newThread(machine.currentBoard);
  thread->stack->pushCFun(builtin, arguments);
  for (TermWord variable : variables) {
    variable = qx_follow(variable);
    // Asking for a future may bind it on the spot, and then there is nothing to wait for.
    const BuiltinStatus status =
        qx_isRef(variable) ? qx_varAddSuspension(qx_refCell(variable), thread) : StatusProceed;
    if (status == StatusProceed) {
      qx_wakeThread(thread);
      break;
    }
    if (status != StatusSuspend) {
      --machine.currentBoard->threadCount;
      qx_endThread(thread);
      return status;
    }
  }
  return StatusProceed;
}

BuiltinStatus ArgExpectation::suspend() {
  for (size_t index = suspendList.size(); index-- > 0;) qx_suspendOn(suspendList[index].variable);
  return StatusSuspend;
}

BuiltinStatus ArgExpectation::suspend(BuiltinFunction builtin, std::span<const TermWord> arguments) {
  std::vector<TermWord> variables;
  for (size_t index = suspendList.size(); index-- > 0;) variables.push_back(suspendList[index].variable);
  return suspendBuiltinOnVars(builtin, arguments, variables);
}

BuiltinStatus ArgExpectation::impose(Propagator* propagator) {
  if (const BuiltinStatus status = declareFreeVariables(); status != StatusProceed) return status;
  PropagatorRecord* record = imposed_ = makePropagatorRecord(propagator);
  if (machine.propLocation) noteLocation(record);

  PropagateResult result = PropScheduled;
  if (propagator->isMonotonic()) {
    ++statistics.propagatorsInvoked;  // The first run counts twice.
    result = qx_runPropagator(record);
  }
  // A debugger may want to see the propagator that failed at the top level among its variables.
  const bool keepsFailed = result == PropFailed && machine.propLocation && !machine.canRaiseHere();
  if (keepsFailed) record->set(PropagatorFlag::FailedAndKept);
  qx_settlePropagator(record, keepsFailed ? PropSleep : result);
  if (!record->isDead()) attachToVariables(record);
  return result == PropFailed ? StatusFail : StatusProceed;
}
