// The handlers of calls, method sends and returns.
#pragma once

#include <functional>

#include "code/match_table.h"
#include "code/side_records.h"
#include "engine/builtin_calls.h"
#include "engine/calls.h"
#include "engine/handle_inline.h"
#include "engine/handle_terms.h"
#include "machine/unify.h"
#include "terms/object.h"

constexpr bool isTailCall(Opcode op) {
  return isBetween(op, Opcode::tailCallX, Opcode::tailCallG) || op == Opcode::fastTailCall ||
         isBetween(op, Opcode::tailSendMsgX, Opcode::tailSendMsgG) ||
         isBetween(op, Opcode::tailApplMethX, Opcode::tailApplMethG);
}

// Where the call returns to; null for a tail call.
template <Opcode Op>
QX_INLINE CodeWord* returnAddress(const Registers& r) {
  return isTailCall(Op) ? nullptr : r.following<Op>();
}

template <Opcode Op>
QX_INLINE bool hasRoomToCall(const Registers& r) {
  return isTailCall(Op) || r.hasRoomForFrames(1);
}

template <Opcode Op>
QX_INLINE void pushReturnFrame(Registers& r) {
  if constexpr (!isTailCall(Op)) r.pushFrame(Frame::code(r.following<Op>(), r.y, r.g));
}

// This is a check point.
QX_INLINE EngineResult enter(Registers& r, ProcedureConst* procedure, CodeWord* body) {
  r.y = nullptr;
  r.g = procedure;
  r.pc = body;
  if (statusWord.any()) [[unlikely]]
    return r.outOfLine(yieldAt, body);
  return EngineDispatch;
}

// This is a check point.
QX_INLINE EngineResult returnFromCall(Registers& r) {
  if (statusWord.any()) [[unlikely]]
    return r.outOfLine(returnToCaller);
  return r.popFrame();
}

// The shortcuts work out what the builtin answers when its inputs in X0 and up are small integers, as the
// instructions of the same operations do; they answer false for other inputs and for a sum that leaves the
// small range, which the builtin itself must see. Such a builtin does nothing but answer, so calling it after
// all does no harm.

// Plainly compiled code keeps every value in a variable and passes the reference to it, so an input is
// read through one reference on the straight path.
QX_INLINE TermWord derefInput(TermWord word) {
  if (qx_isRef(word)) [[likely]]
    word = *qx_refCell(word);
  return derefRegister(word);
}

QX_INLINE bool smallIntInputs(TermWord& a, TermWord& b) {
  a = derefInput(machine.x[0]);
  b = derefInput(machine.x[1]);
  return areSmallInts(a, b);
}

QX_INLINE bool tryStep(bool up, TermWord& result) {
  const TermWord a = derefInput(machine.x[0]);
  return qx_isSmallInt(a) && tryAddOrSub(up, a, qx_makeSmallInt(1), result);
}

QX_INLINE bool trySum(bool add, TermWord& result) {
  TermWord a = 0;
  TermWord b = 0;
  return smallIntInputs(a, b) && tryAddOrSub(add, a, b, result);
}

template <class Relation>
QX_INLINE bool tryComparison(Relation holds, TermWord& result) {
  TermWord a = 0;
  TermWord b = 0;
  if (!smallIntInputs(a, b)) return false;
  result = holds(static_cast<int32_t>(a), static_cast<int32_t>(b)) ? names::true_ : names::false_;
  return true;
}

QX_INLINE bool tryShortcut(BuiltinShortcut shortcut, TermWord& result) {
  switch (shortcut) {
    case BuiltinShortcut::None: return false;
    case BuiltinShortcut::Add: return trySum(true, result);
    case BuiltinShortcut::Subtract: return trySum(false, result);
    case BuiltinShortcut::Increment: return tryStep(true, result);
    case BuiltinShortcut::Decrement: return tryStep(false, result);
    case BuiltinShortcut::Less: return tryComparison(std::less<int32_t>(), result);
    case BuiltinShortcut::LessEq: return tryComparison(std::less_equal<int32_t>(), result);
    case BuiltinShortcut::Greater: return tryComparison(std::greater<int32_t>(), result);
    case BuiltinShortcut::GreaterEq: return tryComparison(std::greater_equal<int32_t>(), result);
  }
  return false;
}

template <Opcode Op>
QX_INLINE EngineResult afterBuiltin(Registers& r) {
  if constexpr (isTailCall(Op)) return returnFromCall(r);
  return r.next<Op>();
}

// Plainly compiled code calls every operation through the builtin's procedure value. Most builtins have one
// output, and its answer is bound here when that needs no unifier; callBuiltin does everything else.
template <Opcode Op>
QX_INLINE EngineResult callBuiltinValue(Registers& r, BuiltinConst* builtin) {
  if (builtin->outArity != 1) [[unlikely]]
    return r.outOfLine(callBuiltin, builtin, returnAddress<Op>(r));
  TermWord& output = machine.x[builtin->inArity];
  const TermWord supplied = output;
  TermWord result = 0;
  if (tryShortcut(builtin->shortcut, result) && qx_unifyValueAtOnce(supplied, result)) [[likely]]
    return afterBuiltin<Op>(r);
  const BuiltinStatus status = r.outOfLine(builtin->function, machine.x, nullptr);
  if (status != StatusProceed || !qx_unifyAtOnce(output, supplied)) [[unlikely]]
    return r.outOfLine(finishBuiltinCall, builtin, status, supplied, returnAddress<Op>(r));
  output = supplied;
  return afterBuiltin<Op>(r);
}

template <Opcode Op>
QX_INLINE EngineResult callOther(Registers& r, TermWord callee) {
  auto* builtin = qx_as<BuiltinConst>(callee);
  if (builtin && static_cast<uint32_t>(builtin->arity()) == r.pc[2]) [[likely]]
    return callBuiltinValue<Op>(r, builtin);
  return r.outOfLine(callTerm, r.at<Op, 1>(), r.pc[2], returnAddress<Op>(r));
}

QX_HANDLER(callX, tailCallG) {
  const TermWord callee = r.valueAt<Op, 1>();
  auto* procedure = qx_as<ProcedureConst>(callee);
  if (!procedure || procedure->entry->arity != r.pc[2] || !hasRoomToCall<Op>(r)) [[unlikely]]
    return callOther<Op>(r, callee);
  pushReturnFrame<Op>(r);
  return enter(r, procedure, procedure->entry->code);
}

QX_HANDLER(fastCall, fastTailCall) {
  const CallCache* cache = pointerOperand<CallCache>(r.pc, 1);
  ProcedureConst* procedure = cache->procedure;
  if (!procedure) [[unlikely]]
    return r.outOfLine(raiseInconsistentFastCall);
  if (!hasRoomToCall<Op>(r)) [[unlikely]]
    return r.outOfLine(growTaskStack);
  pushReturnFrame<Op>(r);
  const MatchTable* table = cache->firstArgumentTable;
  if (!table || statusWord.any()) return enter(r, procedure, cache->code);

  // The callee's first instruction is done here. For a rare key it simply runs.
  r.y = nullptr;
  r.g = procedure;
  const TermWord word = derefRegister(machine.x[0]);
  // A loop over a list is as fast as its chain of dependent loads is short, so a pair bypasses the table.
  if (qx_isPair(word)) [[likely]] {
    r.s = toWord(qx_pair(word));
    r.pc = cache->pairCode;
    return EngineDispatch;
  }
  r.pc = cache->code;
  if (MatchTable::isPlainKey(word)) r.pc += table->lookupPlain(word, r.s);
  return EngineDispatch;
}

QX_SLOW_HANDLER(genCall, genCall, resolveGenCall)
QX_SLOW_HANDLER(marshalledFastCall, marshalledFastCall, resolveMarshalledFastCall)
QX_SLOW_HANDLER(genFastCall, genFastCall, resolveGenFastCall)

QX_HANDLER(sendMsgX, tailSendMsgG) {
  auto* object = qx_as<ObjectRecord>(r.valueAt<Op, 2>());
  if (!object || object->objectClass.word() != r.pc[4] || !r.hasRoomForFrames(2)) [[unlikely]]
    return r.outOfLine(sendMessage, returnAddress<Op>(r));
  auto* method = pointerOperand<ProcedureConst>(r.pc, 5);
  pushReturnFrame<Op>(r);
  if (object != machine.self) {
    if (!restoresSelf(r.topFrame())) r.pushFrame(Frame::task(Opcode::taskSetSelf, toWord(machine.self)));
    machine.self = object;
  }
  return enter(r, method, method->entry->code);
}

QX_HANDLER(applMethX, tailApplMethG) {
  const MethodCache& cache = pointerOperand<MethodInfo>(r.pc, 1)->cache;
  const TermWord word = r.valueAt<Op, 2>();
  if (!qx_isConst(word) || toWord(qx_constObject(word)) != cache.cls || !hasRoomToCall<Op>(r)) [[unlikely]]
    return r.outOfLine(applyMethod, returnAddress<Op>(r));
  auto* method = fromWord<ProcedureConst>(cache.method);
  pushReturnFrame<Op>(r);
  return enter(r, method, method->entry->code);
}

QX_HANDLER(getSelf, getSelf) {
  r.at<Op, 1>() = machine.self ? machine.self->term() : names::unit;
  return r.next<Op>();
}

QX_SLOW_HANDLER(setSelf, setSelf, setSelf)

QX_HANDLER(taskSetSelf, taskSetSelf) {
  machine.self = reinterpret_cast<ObjectRecord*>(r.y);
  return r.popFrame();
}

QX_HANDLER(return_, return_) { return returnFromCall(r); }

QX_HANDLER(funReturnX, funReturnG) {
  r.s = r.at<Op, 1>();
  freeEnvironment(r);
  return r.popFrame();
}

QX_HANDLER(getReturnX, getReturnG) {
  r.at<Op, 1>() = r.s;
  return r.next<Op>();
}

QX_HANDLER(callBI, callBI) {
  const BuiltinStatus status = r.outOfLine(pointerOperand<BuiltinConst>(r.pc, 1)->function, machine.x,
                                           pointerOperand<ArgLocations>(r.pc, 2)->indices());
  if (status == StatusProceed) [[likely]]
    return r.next<Op>();
  return r.outOfLine(finishCallBI, status);
}

QX_HANDLER(testBI, testBI) {
  const BuiltinStatus status = r.outOfLine(pointerOperand<BuiltinConst>(r.pc, 1)->function, machine.x,
                                           pointerOperand<ArgLocations>(r.pc, 2)->indices());
  if (status == StatusProceed) [[likely]]
    return r.follow(branchOfTestBI(r.pc));
  return r.outOfLine(finishTestBI, status);
}

QX_SLOW_HANDLER(taskCallCont, taskCallCont, resumeCall)
QX_SLOW_HANDLER(taskCFunCont, taskCFunCont, resumeCFunction)
