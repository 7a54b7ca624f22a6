#include "engine/builtin_calls.h"

#include <memory>

#include "engine/calls.h"
#include "machine/unify.h"
#include "support/diagnostics.h"
#include "terms/list.h"

namespace {

// A call that has not simply proceeded.
struct StoppedCall {
  const BuiltinConst* builtin;
  const int* locations;  // Null when the arguments are in order, and the outputs have been supplied.
  uint32_t inputCount;
  uint32_t outputCount;

  TermWord argumentList(uint32_t count) const {
    ListBuilder list;
    for (uint32_t index = 0; index < count; ++index) {
      list.add(!locations           ? machine.x[index]
               : index < inputCount ? machine.x[locations[index]]
                                    : qx_makeVariable());
    }
    return list.finish();
  }

  TermWord allArguments() const { return argumentList(inputCount + outputCount); }

  EngineResult raise() const {
    const bool isRaising =
        builtin->term() == builtinCache.raise || builtin->term() == builtinCache.raiseError;
    if (machine.exception.debug && !isRaising) {
      qx_addExceptionInfo(
          qx_makeTuple(qx_atomFromString("fapply"),
                       {builtin->term(), argumentList(inputCount), qx_intFromLong(outputCount)}));
    }
    return raisePending();
  }

  // For all answers but StatusProceed and StatusSuspend. The thread goes on at `next`, or else with its next
  // frame.
  EngineResult finish(BuiltinStatus status, CodeWord* next, const char* complaint) const {
    if (status != StatusRunPending) machine.clearSuspensionVars();
    switch (status) {
      case StatusFail:
        return fail([&] { return qx_makeTuple(atoms::apply, {builtin->name, allArguments()}); });
      case StatusRaise: return raise();
      case StatusRaiseFillIn: return raiseFilledIn(builtin->name, allArguments());
      case StatusYield: return yieldAt(next);
      case StatusRunPending: return actOnStatus(status, next);
      default: QX_error("%s: %d", complaint, static_cast<int>(status)); return badCode();
    }
  }
};

EngineResult finishInstruction(BuiltinStatus status, CodeWord* next, const char* complaint) {
  if (status == StatusSuspend) return actOnStatus(status, engineState.pc);
  auto* locations = pointerOperand<ArgLocations>(engineState.pc, 2);
  const StoppedCall call{pointerOperand<BuiltinConst>(engineState.pc, 1), locations->indices(),
                         locations->inCount, locations->outCount};
  return call.finish(status, next, complaint);
}

BuiltinStatus unifyOutputs(const TermWord* results, std::span<const TermWord> supplied,
                           BuiltinStatus status) {
  for (size_t index = supplied.size(); index-- > 0;) {
    if (qx_unifyAtOnce(results[index], supplied[index])) [[likely]]
      continue;
    switch (const BuiltinStatus unified = qx_unifyTerms(results[index], supplied[index])) {
      case StatusProceed: break;
      case StatusSuspend:
        machine.clearSuspensionVars();
        machine.addPendingCall(builtinCache.unify, {results[index], supplied[index]});
        [[fallthrough]];
      case StatusRunPending: status = StatusRunPending; break;
      default: machine.clearPendingCalls(); return unified;
    }
  }
  return status;
}

// The terms that the caller supplied for a builtin's outputs, kept aside while the builtin writes over them.
// Nothing moves terms while a builtin runs, so they need not be on the heap.
class SuppliedOutputs {
 public:
  SuppliedOutputs(const TermWord* outputs, size_t count) : count_(count) {
    if (count > std::size(few_)) many_ = std::make_unique<TermWord[]>(count);
    qx_copyFewTerms(outputs, saved(), count);
  }
  SuppliedOutputs(const SuppliedOutputs&) = delete;
  SuppliedOutputs& operator=(const SuppliedOutputs&) = delete;

  std::span<const TermWord> terms() const { return {many_ ? many_.get() : few_, count_}; }

 private:
  TermWord* saved() { return many_ ? many_.get() : few_; }

  size_t count_;
  TermWord few_[4];
  std::unique_ptr<TermWord[]> many_;
};

// What a builtin that answered `status` answers once the outputs that it left in their registers have been
// unified with the terms that the caller supplied. The registers hold those terms again.
BuiltinStatus settleOutputs(BuiltinStatus status, TermWord* outputs, std::span<const TermWord> supplied) {
  switch (status) {
    case StatusProceed:
    case StatusYield:
    case StatusRunPending: status = unifyOutputs(outputs, supplied, status); break;
    case StatusFail:
    case StatusSuspend:
    case StatusRaise:
    case StatusRaiseFillIn: break;
    default: QX_error("qx_bi_wrapper: return not handled: %d", static_cast<int>(status)); status = StatusFail;
  }
  qx_copyFewTerms(supplied.data(), outputs, supplied.size());
  return status;
}

EngineResult actOnBuiltin(BuiltinConst* builtin, BuiltinStatus status, CodeWord* returnTo) {
  if (status == StatusProceed) return returnTo ? continueAt(returnTo) : returnToCaller();
  if (status != StatusSuspend) {
    const StoppedCall call{builtin, nullptr, static_cast<uint32_t>(builtin->inArity),
                           static_cast<uint32_t>(builtin->outArity)};
    return call.finish(status, returnTo, "impossible");
  }
  if (returnTo) pushCodeFrame(returnTo);
  engineState.stack->pushCallVector(builtin->term(), qx_saveXRegisters(builtin->arity()));
  return actOnStatus(status, nullptr);
}

}  // namespace

BuiltinStatus qx_bi_wrapper(const BuiltinConst* builtin) {
  TermWord* outputs = machine.x + builtin->inArity;
  const SuppliedOutputs supplied(outputs, builtin->outArity);
  return settleOutputs(builtin->function(machine.x, nullptr), outputs, supplied.terms());
}

EngineResult callBuiltin(BuiltinConst* builtin, CodeWord* returnTo) {
  return actOnBuiltin(builtin, qx_bi_wrapper(builtin), returnTo);
}

EngineResult finishBuiltinCall(BuiltinConst* builtin, BuiltinStatus status, TermWord supplied,
                               CodeWord* returnTo) {
  TermWord* output = machine.x + builtin->inArity;
  return actOnBuiltin(builtin, settleOutputs(status, output, {&supplied, 1}), returnTo);
}

EngineResult finishCallBI(BuiltinStatus status) {
  return finishInstruction(status, followingInstruction(), "unexpected return value in CALLBI");
}

// A test that fails or yields is reported as a builtin that answers what no test should, and then goes on as
// any other call would.
EngineResult finishTestBI(BuiltinStatus status) {
  constexpr const char* Complaint = "unexcpeted return value in TESTBI";
  if (status == StatusFail || status == StatusYield) QX_error("%s: %d", Complaint, static_cast<int>(status));
  if (status == StatusYield) return yieldAt(branchOfTestBI(engineState.pc));
  return finishInstruction(status, followingInstruction(), Complaint);
}

EngineResult resumeCFunction() {
  const Frame frame = takeTaskFrame();
  const uint32_t count = loadArguments(fromWord<TermWord>(frame.g));
  const BuiltinStatus status = cFunctionAt(frame.y)(machine.x, nullptr);
  if (status == StatusProceed) return returnToCaller();
  if (status != StatusSuspend) {
    return StoppedCall{qx_unknownBuiltin(), nullptr, count, 0}.finish(
        status, nullptr, "unexpected return value of a C function");
  }
  engineState.stack->push(Frame::task(Opcode::taskCFunCont, frame.y, toWord(qx_saveXRegisters(count))));
  return actOnStatus(status, nullptr);
}
