/*
 * Turns the specification and procedure given to a fault builtin into a FaultHandlerRequest.
 * parseFaultSpec reads the conditions first, then lets the label decide whether the rest describes
 * a handler or a watcher. A part that is still unbound suspends the caller, and a wrong one raises
 * an error. Parsing writes to nothing but its own request, so leaving early at either point leaves
 * no half-made installation behind.
 */
#include "libdp/fault_spec.h"

#include "builtins/thread_value.h"
#include "terms/record.h"

namespace {

BuiltinStatus require(bool isCorrect) { return isCorrect ? StatusProceed : raiseIncorrectFaultSpec(); }

Expected<TermWord> determined(TermWord term) {
  if (!qx_isDetermined(term)) return qx_suspendOn(term);
  return qx_follow(term);
}

Expected<TermWord> determinedField(const RecordView& spec, TermWord feature) {
  // A missing feature is an error, not something to wait for, and must be caught before the null
  // word is tested.
  QX_TRY(require(spec.find(feature)));
  return determined(spec.find(feature));
}

BuiltinStatus parseConditions(const RecordView& spec, FaultConditions& conditions) {
  QX_EXPECT(list, determinedField(spec, qx_atomFromString("cond")));
  if (list == atoms::any || list == atoms::nil) {
    conditions = list == atoms::any ? AnyCondition : NoCondition;
    return StatusProceed;
  }
  const ListShape shape = qx_checkList(list, qx_isRecord);
  if (shape.verdict == ListShape::Unbound) return qx_suspendOn(shape.unbound);
  QX_TRY(require(shape.isProper()));
  for (const TermWord condition : ListElements(list)) {
    // Waits for the argument of a condition first; unbound, it would match no name and be taken
    // for an error.
    if (RecordView(condition).width() == 1) QX_TRY(determined(RecordView(condition)[0]).status);
    QX_TRY(require(faultConditionBits(condition) != 0));
    // Needs `conditions` to start at 0. A list of tempFail and permFail gives 1 | 2 = 3.
    conditions |= faultConditionBits(condition);
  }
  return StatusProceed;
}

BuiltinStatus parseEntity(const RecordView& spec, FaultHandlerRequest& request) {
  // Not waited for, since an unbound variable is itself something to watch.
  request.entity = spec.find(atoms::entity);
  return require(request.entity);
}

BuiltinStatus parseInjector(const RecordView& spec, FaultHandlerRequest& request) {
  request.kind.set(WatcherFlag::Handler);
  QX_EXPECT(entityType, determinedField(spec, qx_atomFromString("entityType")));
  // With entityType `all` the entity stays 0, which marks the default handler. An entity field is
  // then ignored.
  QX_TRY(entityType == atoms::single ? parseEntity(spec, request) : require(entityType == atoms::all));

  QX_EXPECT(thread, determinedField(spec, atoms::thread));
  if (thread == atoms::all) {
    request.kind.set(WatcherFlag::AllThreads);
  } else {
    // A handler for one thread must name an entity, so the default handler can only serve all
    // threads.
    QX_TRY(require(request.entity && (thread == atoms::this_ || isThreadValue(thread))));
    request.thread = thread == atoms::this_ ? machine.currentThread : threadOfValue(thread);
  }

  const TermWord propField = spec.find(qx_atomFromString("prop"));
  // A missing prop counts as skip.
  QX_EXPECT(prop, determined(propField ? propField : atoms::skip));
  request.kind.assign(WatcherFlag::Retry, prop == atoms::retry);
  return require(prop == atoms::retry || prop == atoms::skip);
}

// 0 for a label that names no kind of watcher.
FaultConditions watchableBy(TermWord label) {
  // AnyCondition is allowed so that a removal can be parsed. NoCondition is not, so a watcher with
  // an empty condition list is refused.
  if (label == atoms::siteWatcher) return AnyCondition | SiteProblems;
  if (label == atoms::netWatcher) return AnyCondition | RemoteProblems;
  return label == atoms::watcher ? AnyCondition | SiteProblems | RemoteProblems : 0;
}

}  // namespace

BuiltinStatus raiseIncorrectFaultSpec() {
  return raiseKernelError("type", qx_atomFromString("incorrect fault specification"));
}

Expected<FaultHandlerRequest> parseFaultSpec(const Args& args) {
  QX_EXPECT(term, args.value(0));
  QX_EXPECT(procedure, args.value(1));
  QX_TRY(require(qx_isRecord(term)));
  const RecordView spec(term);
  FaultHandlerRequest request;
  request.procedure = procedure;
  QX_TRY(parseConditions(spec, request.conditions));
  if (spec.label() == atoms::injector || spec.label() == atoms::safeInjector) {
    QX_TRY(parseInjector(spec, request));
  } else {
    // A siteWatcher's mask is 128 | 3 = 131, so TempSome, 32, is left over and refused. An unknown
    // label has mask 0, and as parseConditions yields at least one bit, it is refused too.
    QX_TRY(require((request.conditions & ~watchableBy(spec.label())) == 0));
    QX_TRY(parseEntity(spec, request));
  }
  return request;
}
