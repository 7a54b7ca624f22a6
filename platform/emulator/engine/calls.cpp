/*
 * Finds out what a call or message send is aimed at, then starts it, raises an error, or suspends
 * while the target is unbound. A procedure is reached through enter(), which pushes the return
 * frame, switches self if there is a receiver, and sets G. Sends look a method up by class, label
 * and arity, and otherwise pack the arguments into one message. The resolve functions, where they
 * can, overwrite the instruction at engineState.pc with a more specific one and have it dispatched
 * again.
 */
#include "engine/calls.h"

#include "code/side_records.h"
#include "engine/builtin_calls.h"
#include "os/status_word.h"
#include "terms/list.h"
#include "terms/object.h"

namespace {

EngineResult raiseNotApplicable(TermWord value, TermWord arguments) {
  return raisePending(raiseKernelError(atoms::apply, value, arguments));
}

void changeSelf(ObjectRecord* object) {
  if (object == machine.self) return;
  // The frame keeps the old self, so it has to be pushed before machine.self changes.
  if (!restoresSelf(engineState.stack->topFrame())) {
    engineState.stack->push(Frame::task(Opcode::taskSetSelf, toWord(machine.self)));
  }
  machine.self = object;
}

// With a receiver, that is self during the call.
EngineResult enter(ProcedureConst* procedure, CodeWord* returnTo, ObjectRecord* receiver = nullptr) {
  // The return frame goes below the one that changeSelf() may push, so self is restored before the
  // caller's code goes on.
  if (returnTo) pushCodeFrame(returnTo);
  if (receiver) changeSelf(receiver);
  engineState.y = nullptr;
  engineState.g = procedure;
  // With a status bit set, the thread yields at the callee's first instruction. G must be the
  // callee by then, since liveXCount() takes the number of registers to save from it.
  return statusWord.any() ? yieldAt(procedure->entry->code) : continueAt(procedure->entry->code);
}

// Lets the class's own procedure deal with a message that no method takes directly.
EngineResult callFallback(ClassRecord* cls, TermWord message, CodeWord* returnTo,
                          ObjectRecord* receiver = nullptr) {
  ProcedureConst* fallback = qx_classFallbackApply(cls);
  if (!fallback) return raiseNotApplicable(receiver ? receiver->term() : cls->term(), qx_makeList({message}));
  machine.x[0] = cls->term();
  machine.x[1] = message;
  return enter(fallback, returnTo, receiver);
}

// A method that needs default arguments is never cached, since they are filled in at every call.
ProcedureConst* findMethod(ClassRecord* cls, TermWord label, ArityWord arity, MethodCache& cache) {
  bool needsDefaults = false;
  ProcedureConst* method = qx_classLookupMethod(cls, label, arity, machine.x, needsDefaults);
  // The class is stored with the method, so that an entry made for one class can be told from a
  // call on another.
  if (method && !needsDefaults) cache = {toWord(cls), toWord(method)};
  return method;
}

bool isCallable(TermWord word) { return qx_isProcedure(word) || qx_isConst(word, ConstKind::Object); }

EngineResult rewrite(Opcode opcode, CodeWord first, CodeWord second) {
  engineState.pc[0] = CodeArea::opcodeHandler(opcode);
  engineState.pc[1] = first;
  engineState.pc[2] = second;
  return EngineDispatch;
}

EngineResult rewriteAsFastCall(CallCache* cache, bool tail) {
  blockOfAddress(engineState.pc)->addProcRef(cache, engineState.pc + 1);
  return rewrite(tail ? Opcode::fastTailCall : Opcode::fastCall, toWord(cache),
                 CallShape{cache->arity, tail}.word());
}

EngineResult rewriteGenCall(const GenCallInfo& info, ProcedureConst* knownCallee) {
  if (knownCallee) return rewriteAsFastCall(CallCache::make(knownCallee), info.isTail);
  const CodeWord target = info.gIndex * RegisterScale;
  if (!info.isMethod)
    return rewrite(info.isTail ? Opcode::tailCallG : Opcode::callG, target, info.arity.width());
  const MethodInfo* method = MethodInfo::make(blockOfAddress(engineState.pc), info.label, info.arity);
  // Here the register is the second operand, where applyMethod() reads it, and not the first as in
  // callG.
  return rewrite(info.isTail ? Opcode::tailApplMethG : Opcode::applMethG, toWord(method), target);
}

}  // namespace

TermWord argumentList(uint32_t count) { return qx_makeList(std::span(machine.x, count)); }

// The answer can exceed XRegisterCount, though no more than that are copied, and the vector must
// not be used afterwards.
uint32_t loadArguments(TermWord* vector) {
  const uint32_t count = qx_vectorSize(vector);
  qx_copyFewTerms(vector, machine.x, std::min(count, XRegisterCount));
  qx_freeVector(vector);
  return count;
}

EngineResult callTerm(TermWord callee, uint32_t arity, CodeWord* returnTo) {
  callee = qx_follow(callee);
  if (qx_isRef(callee)) return suspendOn(callee);
  if (!isCallable(callee)) return raiseNotApplicable(callee, argumentList(arity));
  if (qx_procArity(qx_constObject(callee)) != static_cast<int>(arity)) {
    return raisePending(raiseKernelError("arity", callee, argumentList(arity)));
  }
  if (auto* procedure = qx_as<ProcedureConst>(callee)) return enter(procedure, returnTo);
  if (auto* builtin = qx_as<BuiltinConst>(callee)) return callBuiltin(builtin, returnTo);
  auto* object = qx_as<ObjectRecord>(callee);
  return callFallback(object->objectClass, machine.x[0], returnTo, object);
}

EngineResult resumeCall() {
  const Frame frame = takeTaskFrame();
  auto* arguments = fromWord<TermWord>(frame.g);
  if (!qx_isDetermined(frame.y)) {
    // The frame goes back with its argument vector and serves as the continuation, hence the null
    // below.
    engineState.stack->push(frame);
    return actOnStatus(qx_suspendOn(frame.y), nullptr);
  }
  // Checked before loadArguments(), which would free the vector that the error lists.
  if (qx_vectorSize(arguments) > XRegisterCount) {
    return raisePending(raiseKernelError("arity", frame.y, qx_makeList(qx_vectorElements(arguments))));
  }
  return callTerm(frame.y, loadArguments(arguments), nullptr);
}

EngineResult resolveGenCall() {
  auto* info = pointerOperand<GenCallInfo>(engineState.pc, 1);
  const TermWord target = qx_follow(engineState.g->g()[info->gIndex]);
  if (qx_isRef(target)) return suspendOn(target);

  ProcedureConst* callee = info->isMethod ? nullptr : qx_as<ProcedureConst>(target);
  // With another arity, the call is left going through the G register, not bound to this
  // procedure.
  if (callee && callee->entry->arity != info->arity.width()) callee = nullptr;
  if (auto* cls = info->isMethod ? qx_as<ClassRecord>(target) : nullptr) {
    bool needsDefaults = false;
    // Null is passed for the argument registers, as no defaults are to be filled in yet. A method
    // that needs them is not bound to the instruction, which becomes an applMethG or tailApplMethG
    // instead.
    callee = qx_classLookupMethod(cls, info->label, info->arity, nullptr, needsDefaults);
    if (!callee) {
      return callFallback(cls, qx_makeMessage(info->arity, info->label),
                          info->isTail ? nullptr : followingInstruction());
    }
    if (needsDefaults) callee = nullptr;
  }
  const EngineResult result = rewriteGenCall(*info, callee);
  // The rewriting reads info, and afterwards the instruction no longer refers to it. The earlier
  // exits keep info, since there the instruction stays as it is and is resolved again when it next
  // runs.
  info->dispose();
  return result;
}

EngineResult resolveMarshalledFastCall() {
  const TermWord callee = qx_follow(engineState.pc[1]);
  const auto [arity, tail] = CallShape::fromWord(engineState.pc[2]);
  auto* procedure = qx_as<ProcedureConst>(callee);
  if (procedure && procedure->entry->arity == arity)
    return rewriteAsFastCall(CallCache::make(procedure), tail);
  // A procedure of the wrong arity comes here too, and callTerm() raises the error. The
  // instruction is not rewritten, so it is resolved anew when it next runs.
  if (qx_isRef(callee) || isCallable(callee))
    return callTerm(callee, arity, tail ? nullptr : followingInstruction());
  return raiseNotApplicable(callee, qx_makeList({qx_atomFromString("proc or builtin expected.")}));
}

EngineResult resolveGenFastCall() {
  auto* cache = pointerOperand<CallCache>(engineState.pc, 1);
  return cache->procedure ? rewriteAsFastCall(cache, CallShape::fromWord(engineState.pc[2]).tail)
                          : raiseInconsistentFastCall();
}

EngineResult raiseInconsistentFastCall() {
  return raisePending(raiseException(atoms::error, atoms::system, "inconsistentFastcall"));
}

EngineResult sendMessage(CodeWord* returnTo) {
  const TermWord label = engineState.pc[1];
  const TermWord target = qx_follow(registerAt(2));
  const ArityWord arity = arityOperand(engineState.pc, 3);
  if (qx_isRef(target)) return suspendOn(target);
  if (auto* object = qx_as<ObjectRecord>(target)) {
    auto& cache = *reinterpret_cast<MethodCache*>(engineState.pc + 4);
    if (auto* method = findMethod(object->objectClass, label, arity, cache))
      return enter(method, returnTo, object);
  }
  // The message is built from the X registers before X0 is overwritten. callTerm() then hands it
  // to an object's fallback, or to a procedure as its sole argument.
  machine.x[0] = qx_makeMessage(arity, label);
  return callTerm(target, 1, returnTo);
}

EngineResult applyMethod(CodeWord* returnTo) {
  auto* info = pointerOperand<MethodInfo>(engineState.pc, 1);
  const TermWord target = qx_follow(registerAt(2));
  if (qx_isRef(target)) return suspendOn(target);
  auto* cls = qx_as<ClassRecord>(target);
  // No receiver is given, so the method runs with self as it is.
  if (auto* method = cls ? findMethod(cls, info->label, info->arity, info->cache) : nullptr)
    return enter(method, returnTo);
  const TermWord message = qx_makeMessage(info->arity, info->label);
  if (cls) return callFallback(cls, message, returnTo);
  return raisePending(raiseKernelError("type", qx_atomFromString(","), qx_makeList({target, message}),
                                       atoms::class_, qx_makeSmallInt(1), atoms::empty));
}

EngineResult setSelf() {
  const TermWord term = qx_follow(registerAt(1));
  if (qx_isRef(term)) return suspendOn(term);
  auto* object = qx_as<ObjectRecord>(term);
  if (!object) {
    raiseTypeError(0, "Object");
    return raiseFilledIn("setSelf", qx_makeList({term}));
  }
  changeSelf(object);
  return nextInstruction();
}
