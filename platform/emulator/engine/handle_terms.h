// The handlers that move terms between registers, build them and unify them.
#pragma once

#include "engine/registers.h"
#include "engine/unification.h"
#include "machine/unify.h"

// Registers and environments.

QX_HANDLER(moveXX, moveGG) {
  r.at<Op, 2>() = r.at<Op, 1>();
  return r.next<Op>();
}

QX_HANDLER(moveMoveXYXY, moveMoveYXXY) {
  // The moves run in this order, so the second sees what the first wrote when its source is the
  // first one's target.
  r.at<Op, 2>() = r.at<Op, 1>();
  r.at<Op, 4>() = r.at<Op, 3>();
  return r.next<Op>();
}

QX_HANDLER(clearY, clearY) {
  // Zero is also what allocateL1 to allocateL10 fill a new environment with.
  r.at<Op, 1>() = 0;
  return r.next<Op>();
}

// Makes the field a fresh variable, and answers the reference to it.
QX_INLINE TermWord freshVariableIn(TermWord* field) {
  *field = currentHomeWord;
  // The variable is the cell itself, so registers must hold a reference to it. Copying the cell's
  // word would make a second, unrelated variable.
  return qx_makeRef(field);
}

QX_HANDLER(createVariableX, createVariableY) {
  // takeHeapWords does not check the limit, so the room is tested first, before any register has
  // changed.
  if (!heapHasRoom(sizeof(TermWord))) [[unlikely]]
    return r.outOfLine(refillHeap, sizeof(TermWord));
  r.at<Op, 1>() = freshVariableIn(takeHeapWords(sizeof(TermWord)));
  return r.next<Op>();
}

QX_HANDLER(createVariableMoveX, createVariableMoveY) {
  if (!heapHasRoom(sizeof(TermWord))) [[unlikely]]
    return r.outOfLine(refillHeap, sizeof(TermWord));
  // One variable is made, and both registers get the same reference to it.
  r.at<Op, 2>() = r.at<Op, 1>() = freshVariableIn(takeHeapWords(sizeof(TermWord)));
  return r.next<Op>();
}

QX_SLOW_HANDLER(allocateL, allocateL, allocateEnvironment)

QX_HANDLER(allocateL1, allocateL10) {
  // The size is the distance from allocateL, so these opcodes must follow it in order. allocateL3
  // gives Size 3 and uses free list 4, as a block has one more word for its size.
  constexpr uint32_t Size = static_cast<uint32_t>(Op) - static_cast<uint32_t>(Opcode::allocateL);
  Low<FreeBlock>& freeList = heap.freeLists[Size + 1];
  // Heap room matters only when the free list has no block to offer.
  if (!freeList && !heapHasRoom(vectorBytes(Size))) [[unlikely]]
    return r.outOfLine(refillHeap, vectorBytes(Size));
  auto* block = freeList ? static_cast<TermWord*>(takeFreeBlock(freeList)) : takeHeapWords(vectorBytes(Size));
  // The size lies just before the elements, where freeEnvironment reads it back as y[-1].
  block[0] = Size;
  r.y = block + 1;
  // A block from a free list still holds old words, which must not pass for terms.
  __builtin_memset(r.y, 0, Size * sizeof(TermWord));
  return r.next<Op>();
}

QX_INLINE void freeEnvironment(Registers& r) {
  // Having no environment is allowed here, and nothing is freed.
  if (!r.y) return;
  const uint32_t size = r.y[-1];
  // Blocks above this limit have no free list of their own. The index is size + 1, as in the
  // allocation, so a block returns to the list that it can be taken from.
  if (vectorBytes(size) <= LargestFreeListBlock) [[likely]] {
    putFreeBlock(heap.freeLists[size + 1], r.y - 1);
  } else {
    r.outOfLine(freeLargeEnvironment);
  }
}

QX_HANDLER(deAllocateL, deAllocateL) {
  freeEnvironment(r);
  // Cleared only after the freeing, which needs y to find the size. A later deAllocateL then finds
  // null and does not free the block twice.
  r.y = nullptr;
  return r.next<Op>();
}

QX_HANDLER(deAllocateL1, deAllocateL10) {
  // The opcode gives the size, so y[-1] is not read. Unlike deAllocateL, this needs y to be set
  // and to have just this size.
  constexpr uint32_t Size = static_cast<uint32_t>(Op) - static_cast<uint32_t>(Opcode::deAllocateL);
  putFreeBlock(heap.freeLists[Size + 1], r.y - 1);
  r.y = nullptr;
  return r.next<Op>();
}

// Building.

QX_INLINE size_t recordBytes(const CodeWord* pc) {
  // A record is its header and one word for each field, so a width of 3 takes three words beyond
  // sizeof(Record).
  return sizeof(Record) + size_t{arityOperand(pc, 2).width()} * sizeof(TermWord);
}

// After heapHasRoom. The label and the arity are the first two operands.
QX_INLINE Record* takeRecord(const CodeWord* pc, size_t bytes) {
  return new (takeHeapWords(bytes)) Record{pc[1], arityOperand(pc, 2)};
}

QX_HANDLER(putRecordX, putRecordY) {
  const size_t bytes = recordBytes(r.pc);
  if (!heapHasRoom(bytes)) [[unlikely]]
    return r.outOfLine(refillHeap, bytes);
  Record* record = takeRecord(r.pc, bytes);
  r.at<Op, 3>() = record->term();
  // The fields are not filled here. The set instructions that follow must write each of them in
  // turn, since nextField moves s on by one word.
  r.s = toWord(record->fields());
  return r.next<Op>();
}

QX_HANDLER(putListX, putListY) {
  if (!heapHasRoom(sizeof(Pair))) [[unlikely]]
    return r.outOfLine(refillHeap, sizeof(Pair));
  const TermWord* pair = takeHeapWords(sizeof(Pair));
  r.at<Op, 1>() = qx_makeTagged(pair, TagPair);
  r.s = toWord(pair);
  return r.next<Op>();
}

QX_HANDLER(putConstantX, putConstantY) {
  r.at<Op, 2>() = r.pc[1];
  return r.next<Op>();
}

QX_HANDLER(setVariableX, setVariableG) {
  // The variable lives in the field of the new structure, and the register only refers to it.
  r.at<Op, 1>() = freshVariableIn(r.nextField());
  return r.next<Op>();
}

QX_HANDLER(setValueX, setValueG) {
  *r.nextField() = r.at<Op, 1>();
  return r.next<Op>();
}

QX_HANDLER(setConstant, setConstant) {
  *r.nextField() = r.pc[1];
  return r.next<Op>();
}

QX_SLOW_HANDLER(setPredicateRef, setPredicateRef, setPredicateRef)

QX_HANDLER(setVoid, setVoid) {
  // Each skipped field becomes a variable of its own. A count of zero writes nothing.
  for (uint32_t count = r.pc[1]; count > 0; --count) freshVariableIn(r.nextField());
  return r.next<Op>();
}

// Unifying.

QX_INLINE EngineResult unifyTerms(Registers& r, TermWord a, TermWord b, UnifyContext context) {
  if (qx_unifyAtOnce(a, b)) [[likely]]
    return EngineProceed;
  return r.outOfLine(unifyOrStop, a, b, context);
}

template <Opcode Op>
QX_INLINE EngineResult nextIfProceeding(Registers& r, EngineResult result) {
  // pc moves on only after success. Any other result is passed up with pc as the slow path left
  // it.
  return result == EngineProceed ? r.next<Op>() : result;
}

QX_HANDLER(unifyXX, unifyGG) {
  return nextIfProceeding<Op>(r, unifyTerms(r, r.at<Op, 1>(), r.at<Op, 2>(), UnifyContext::Registers));
}

QX_HANDLER(getLiteralX, getNumberG) {
  // The constant is operand 1 and the register operand 2, and they are handed over with the
  // register first.
  return nextIfProceeding<Op>(r, unifyTerms(r, r.at<Op, 2>(), r.pc[1], UnifyContext::Pattern));
}

QX_INLINE bool matchesRecord(TermWord word, TermWord label, ArityWord arity) {
  // The first test guards the other two, which read the record through the word.
  return qx_isProperRecord(word) && qx_record(word)->label == label && qx_record(word)->arity == arity;
}

QX_HANDLER(getRecordX, getRecordG) {
  TermWord* cell = nullptr;
  // cell receives the place where the word was found, which is needed to bind a variable there.
  const TermWord word = qx_deref(r.at<Op, 3>(), cell);
  const size_t bytes = recordBytes(r.pc);
  if (matchesRecord(word, r.pc[1], arityOperand(r.pc, 2))) {
    r.s = toWord(qx_record(word)->fields());
    // Noted only when reading. When writing, unifyField merely stores its term and cannot stop
    // midway.
    engineState.restartPc = r.pc;
  } else if (word == machine.localVarWord && heapHasRoom(bytes)) {
    Record* record = takeRecord(r.pc, bytes);
    *cell = record->term();
    // The mode travels inside s. Fields are word-aligned, so the bit is free. It survives each
    // step of nextField, which masks it out of the address.
    r.s = toWord(record->fields()) | WriteModeBit;
  } else {
    return r.outOfLine(getStructure, r.at<Op, 3>(), r.pc[1], arityOperand(r.pc, 2));
  }
  return r.next<Op>();
}

QX_HANDLER(getListX, getListG) {
  TermWord* cell = nullptr;
  const TermWord word = qx_deref(r.at<Op, 1>(), cell);
  // A pair has neither label nor arity, so its tag alone decides.
  if (qx_isPair(word)) {
    r.s = toWord(qx_pair(word));
    engineState.restartPc = r.pc;
  } else if (word == machine.localVarWord && heapHasRoom(sizeof(Pair))) {
    const TermWord* pair = takeHeapWords(sizeof(Pair));
    *cell = qx_makeTagged(pair, TagPair);
    r.s = toWord(pair) | WriteModeBit;
  } else {
    // For the slow path a pair is described as a structure labelled cons with two fields.
    return r.outOfLine(getStructure, r.at<Op, 1>(), atoms::cons, ArityWord::tuple(2));
  }
  return r.next<Op>();
}

// Does the work of getList, unifyValue for the head and unifyVariable for the tail in one step. It
// leaves s alone, so no field instructions follow it.
QX_HANDLER(getListValVarX, getListValVarG) {
  TermWord* cell = nullptr;
  const TermWord word = qx_deref(r.at<Op, 1>(), cell);
  const TermWord head = r.at<Op, 2>();
  if (word == machine.localVarWord && heapHasRoom(sizeof(Pair))) [[likely]] {
    TermWord* pair = takeHeapWords(sizeof(Pair));
    pair[0] = head;
    *cell = qx_makeTagged(pair, TagPair);
    // The tail is a variable inside the pair itself, so binding it later completes the list in
    // place.
    r.at<Op, 3>() = freshVariableIn(pair + 1);
  } else if (qx_isPair(word) && qx_unifyAtOnce(qx_head(word), head)) {
    r.at<Op, 3>() = qx_tail(word);
  } else {
    // Takes all the rest: a full heap, other kinds of variable, heads that do not unify at once,
    // and values that are not pairs.
    return r.outOfLine(getListWithHead);
  }
  return r.next<Op>();
}

// The fields of a structure that a get instruction has opened.

QX_INLINE TermWord takeField(Registers& r) {
  // Gives a field that the code has not seen before: a new variable when writing, the existing
  // term when reading.
  return r.isWriting() ? freshVariableIn(r.nextField()) : qx_fieldTerm(r.nextField());
}

QX_INLINE EngineResult unifyField(Registers& r, TermWord term) {
  if (!r.isWriting()) return unifyTerms(r, qx_fieldTerm(r.nextField()), term, UnifyContext::Field);
  *r.nextField() = term;
  return EngineProceed;
}

QX_HANDLER(unifyVariableX, unifyVariableG) {
  r.at<Op, 1>() = takeField(r);
  return r.next<Op>();
}

QX_HANDLER(unifyValueX, unifyValueG) { return nextIfProceeding<Op>(r, unifyField(r, r.at<Op, 1>())); }

QX_HANDLER(unifyValVarXX, unifyValVarGG) {
  // The second field is touched only when the first has unified. Otherwise s and the second
  // register would move on past a stop.
  if (const EngineResult result = unifyField(r, r.at<Op, 1>()); result != EngineProceed) return result;
  r.at<Op, 2>() = takeField(r);
  return r.next<Op>();
}

QX_HANDLER(unifyNumber, unifyLiteral) { return nextIfProceeding<Op>(r, unifyField(r, r.pc[1])); }

QX_HANDLER(unifyVoid, unifyVoid) {
  // When writing, a skipped field must still be made a variable, so s cannot simply be advanced as
  // getVoid does.
  for (uint32_t count = r.pc[1]; count > 0; --count) takeField(r);
  return r.next<Op>();
}
