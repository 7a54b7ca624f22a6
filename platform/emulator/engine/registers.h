// The engine's registers as the handlers see them, and the form of a handler.
#pragma once

#include "engine/control.h"
#include "os/status_word.h"

#define QX_INLINE [[gnu::always_inline]] inline

// Defines the handler of a run of opcodes. In it, `Op` is the opcode and `r` the registers.
#define QX_HANDLER(first, last)                                                        \
  template <Opcode Op>                                                                 \
  requires(isBetween(Op, Opcode::first, Opcode::last)) QX_INLINE EngineResult execute( \
      [[maybe_unused]] Registers& r)

// For instructions that are all slow path.
#define QX_SLOW_HANDLER(first, last, path) \
  QX_HANDLER(first, last) { return r.outOfLine(path); }

// Most registers hold values, so the loop is kept off the straight path.
QX_INLINE TermWord derefRegister(TermWord word) {
  while (qx_isRef(word)) [[unlikely]] word = *qx_refCell(word);
  return word;
}

QX_INLINE bool heapHasRoom(size_t bytes) { return heap.top - static_cast<intptr_t>(bytes) >= heap.limit; }

// After heapHasRoom.
QX_INLINE TermWord* takeHeapWords(size_t bytes) {
  heap.top -= static_cast<intptr_t>(bytes);
  return fromWord<TermWord>(heap.top);
}

class Registers {
 public:
  QX_INLINE Registers() {
    engineState.stack = machine.currentThread->stack;
    takeStack();
  }

  // Runs a function with the registers in `engineState` and the task stack up to date.
  template <class Function, class... Arguments>
  QX_INLINE auto outOfLine(Function function, Arguments... arguments) {
    engineState.pc = pc;
    engineState.y = y;
    engineState.g = g;
    engineState.s = s;
    engineState.stack->top = top_;
    const auto result = function(arguments...);
    pc = engineState.pc;
    y = engineState.y;
    g = engineState.g;
    s = engineState.s;
    takeStack();
    return result;
  }

  // The register that an operand names, in the file that the instruction table gives.
  template <Opcode Op, int Operand>
  QX_INLINE TermWord& at() const {
    constexpr OperandKind Kind = instructionInfo(Op).kinds[Operand - 1];
    static_assert(isRegister(Kind));
    TermWord* file = Kind == OperandKind::Y ? y : Kind == OperandKind::G ? g->g() : machine.x;
    return *reinterpret_cast<TermWord*>(reinterpret_cast<char*>(file) + pc[Operand]);
  }

  template <Opcode Op, int Operand>
  QX_INLINE TermWord valueAt() const {
    return derefRegister(at<Op, Operand>());
  }

  template <Opcode Op>
  QX_INLINE CodeWord* following() const {
    constexpr uint32_t Size = instructionSize(Op);
    return pc + Size;
  }

  template <Opcode Op>
  QX_INLINE EngineResult next() {
    pc = following<Op>();
    return EngineDispatch;
  }

  // Where a branch or a test goes on. Inside a shallow guard the way to its else code ends it.
  QX_INLINE EngineResult follow(CodeWord* target) {
    pc = target;
    if (engineState.guard.pc) [[unlikely]]
      return outOfLine(continueInShallowGuard);
    return EngineDispatch;
  }
  QX_INLINE EngineResult jump(int operand) { return follow(labelOperand(pc, operand)); }

  QX_INLINE bool hasRoomForFrames(int count) const {
    return count == 1 ? top_ != engineState.stackEnd : engineState.stackEnd - top_ >= count;
  }
  QX_INLINE void pushFrame(Frame frame) { *top_++ = frame; }
  QX_INLINE void dropFrames(int count) { top_ -= count; }
  QX_INLINE const Frame& topFrame() const { return top_[-1]; }

  QX_INLINE EngineResult popFrame() {
    --top_;
    pc = top_->pc;
    y = fromWord<TermWord>(top_->y);
    g = fromWord<ProcedureConst>(top_->g);
    return EngineDispatch;
  }

  // The field that `s` points to, which it then passes.
  QX_INLINE TermWord* nextField() {
    s += sizeof(TermWord);
    return fromWord<TermWord>((s - sizeof(TermWord)) & ~WriteModeBit);
  }
  QX_INLINE bool isWriting() const { return (s & WriteModeBit) != 0; }

  CodeWord* pc = nullptr;
  TermWord* y = nullptr;
  ProcedureConst* g = nullptr;
  uint32_t s = 0;

 private:
  QX_INLINE void takeStack() {
    top_ = engineState.stack->top;
    engineState.stackEnd = engineState.stack->end;
  }

  Frame* top_;
};
