/*
 * Checks the arguments of the scheduling builtins and turns them into task lists. addTasks looks
 * up the names of one resource in the records. imposeOnEachResource calls it with a fresh list for
 * each resource and imposes a propagator on each, while checkStrategyCall gathers all resources
 * into one list. answerRequest serves propagators that reply through a variable.
 */
#include "libfd/scheduling/task_arguments.h"

#include "constraints/vectors.h"
#include "machine/unify.h"
#include "terms/record.h"

namespace {

constexpr const char* UnaryTypes = QX_TASK_TYPES;
constexpr const char* CumulativeTypes =
    QX_TASK_TYPES "," QX_RECORD_OF QX_TYPE_INT "," QX_VECTOR_OF QX_TYPE_INT;
constexpr const char* SwitchedTypes =
    QX_TASK_TYPES "," QX_RECORD_OF QX_TYPE_INT "," QX_VECTOR_OF QX_TYPE_INT "," QX_TYPE_INT;

// A negative size on either side counts as no mismatch.
bool differInSize(TermWord a, TermWord b) {
  const int sizeA = vectorSize(a), sizeB = vectorSize(b);
  return sizeA >= 0 && sizeB >= 0 && sizeA != sizeB;
}

}  // namespace

const char* missingTaskMessage(bool withUses) {
  return withUses ? "Scheduling applications expect that all task symbols are features of the records "
                    "denoting the start times, the durations and the resource usages."
                  : "Scheduling applications expect that all task symbols are features of the records "
                    "denoting the start times and durations.";
}

// Appends, so repeated calls build one list: resources of 2 and 3 tasks leave counts {2, 3}, and
// tasks 2 to 4 belong to the second. On false the tasks added so far stay in the list without a
// count, so the callers drop it.
bool addTasks(TaskList& list, TermWord names, TermWord start, TermWord dur, TermWord uses,
              ArgExpectation* checker) {
  int count = 0;
  for (const TermWord name : VectorElements(names)) {
    const TermWord startTerm = qx_recordField(start, name), durTerm = qx_recordField(dur, name);
    // Without uses a placeholder passes the test below, and list.uses stays empty.
    const TermWord useTerm = uses ? qx_recordField(uses, name) : qx_makeSmallInt(0);
    if (!startTerm || !durTerm || !useTerm) return false;
    if (checker) checker->expectIntVarEvent(startTerm, FdEvent::Bounds);
    list.starts.push_back(startTerm);
    list.durations.push_back(qx_smallIntValue(qx_deref(durTerm)));
    if (uses) list.uses.push_back(qx_smallIntValue(qx_deref(useTerm)));
    ++count;
  }
  list.counts.push_back(count);
  return true;
}

BuiltinStatus imposeOnEachResource(BuiltinFunction builtin, TermWord* x, const int* locations,
                                   ResourceKind kind, MakeResource make) {
  const bool isCumulative = kind != ResourceKind::Unary;
  PropagatorCall call(builtin, x, locations,
                      kind == ResourceKind::Unary        ? 3
                      : kind == ResourceKind::Cumulative ? 5
                                                         : 6,
                      kind == ResourceKind::Unary        ? UnaryTypes
                      : kind == ResourceKind::Cumulative ? CumulativeTypes
                                                         : SwitchedTypes);
  call.require(0, expect::taskNames);
  call.require(1, expect::properRecordOf<expect::intVarBounds>);
  call.require(2, expect::properRecordOf<expect::integer>);
  if (isCumulative) {
    call.require(3, expect::properRecordOf<expect::integer>).require(4, expect::vectorOf<expect::integer>);
  }
  if (kind == ResourceKind::CumulativeWithSwitch) call.require(5, expect::integer);
  if (!call.ready()) return call.status();

  // Equal sizes alone do not prove equal features; a name absent from one record is found by
  // addTasks.
  if (differInSize(call[1], call[2])) return call.typeError(2, SizeMismatch);
  if (isCumulative && differInSize(call[1], call[3])) return call.typeError(3, SizeMismatch);
  std::vector<TermWord> resources(vectorSize(call[0]));
  QX_getQxTermVector(call[0], resources.data());
  // Sized by the argument, not by the number of resources, because the whole vector is copied in.
  // Surplus capacities are ignored.
  std::vector<TermWord> capacities(isCumulative ? vectorSize(call[4]) : 0);
  if (isCumulative) {
    // A resource without a capacity would have no meaning.
    if (capacities.size() < resources.size()) return call.typeError(4);
    QX_getQxTermVector(call[4], capacities.data());
  }
  // Argument 5 exists for the switched kind only; the others pass 0 to `make`.
  const int edgeFinding = kind == ResourceKind::CumulativeWithSwitch ? call.integer(5) : 0;

  // Each resource has a checker of its own, whose list of variables is the resource's.
  for (size_t r = 0; r < resources.size(); ++r) {
    ArgExpectation checker;
    TaskList tasks;
    if (!addTasks(tasks, resources[r], call[1], call[2], isCumulative ? call[3] : 0, &checker))
      return call.typeError(0, missingTaskMessage(isCumulative));
    if (isCumulative) tasks.capacity = qx_smallIntValue(qx_deref(capacities[r]));
    // The first status other than StatusProceed ends the loop, so later resources get no
    // propagator.
    if (const BuiltinStatus status = checker.impose(make(tasks, edgeFinding)); status != StatusProceed)
      return status;
  }
  return StatusProceed;
}

// Sets `status` only when it returns nullopt.
std::optional<TaskList> checkStrategyCall(PropagatorCall& call, BuiltinStatus& status) {
  // The order matters: tasks, starts and durations are checked while collecting is off, so that
  // their variables do not wake the propagator, and it is on again before the stream is checked.
  call.collectOff();
  call.require(0, expect::taskNames).require(1, expect::vectorOf<expect::intVarAny>);
  call.require(2, expect::vectorOf<expect::integer>);
  call.collectOn();
  call.require(3, expect::stream).require(4, expect::integer);
  if (!call.ready()) {
    status = call.status();
    return std::nullopt;
  }
  TaskList tasks;
  for (const TermWord names : VectorElements(call[0])) {
    // No checker is passed, as it would note the starts as variables to wait for.
    if (!addTasks(tasks, names, call[1], call[2], 0)) {
      status = call.typeError(0, missingTaskMessage(false));
      return std::nullopt;
    }
  }
  return tasks;
}

// True means only that the answer was not refused: the binding may still be pending in a thread.
bool answerRequest(TermWord variable, TermWord answer) {
  const BuiltinStatus status = qx_unifyTerms(variable, answer);
  if (status == StatusFail) return false;
  // Such as a future, which must not hold up the run.
  if (status != StatusProceed) {
    // The unification may have left suspension variables behind; they are cleared before a thread
    // takes over the waiting.
    machine.clearSuspensionVars();
    qx_unifyInThread(variable, answer);
  }
  return true;
}
