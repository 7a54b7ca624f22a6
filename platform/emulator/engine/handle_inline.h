// The handlers of the builtins that have instructions of their own.
#pragma once

#include "engine/inline_builtins.h"
#include "engine/registers.h"
#include "terms/object.h"

// Each xor leaves zero tag bits only when the tag matches, and the or merges both, so one masked
// test covers two words.
QX_INLINE bool areSmallInts(TermWord a, TermWord b) {
  return (((a ^ TagSmallInt) | (b ^ TagSmallInt)) & TagMask) == 0;
}

// Works on the tagged words, where overflowing 32 bits is leaving the small range, but for its one missing
// value.
QX_INLINE bool tryAddOrSub(bool add, TermWord a, TermWord b, TermWord& destination) {
  const auto first = static_cast<int32_t>(a);
  // Only the second operand loses its tag, so the sum or difference keeps the tag of the first.
  // For 3 + 4, the tagged 3 plus the untagged 4 is at once the tagged 7.
  const auto second = static_cast<int32_t>(b - TagSmallInt);
  int32_t result = 0;
  if (add ? __builtin_add_overflow(first, second, &result) : __builtin_sub_overflow(first, second, &result))
    return false;
  // The word for SmallIntMin - 1 still fits in 32 bits, so the overflow test lets it through.
  // Subtracting 1 from SmallIntMin ends here and takes the slow path.
  if (static_cast<TermWord>(result) == qx_makeSmallInt(SmallIntMin - 1)) return false;
  // Written only on success. The destination may be the same register as an input, and the slow
  // path reads the inputs again.
  destination = result;
  return true;
}

QX_HANDLER(inlinePlus1, inlineMinus1) {
  const TermWord word = r.valueAt<Op, 1>();
  if (qx_isSmallInt(word) && tryAddOrSub(Op == Opcode::inlinePlus1, word, qx_makeSmallInt(1), r.at<Op, 2>()))
      [[likely]]
    return r.next<Op>();
  return r.outOfLine(stepByOne);
}

QX_HANDLER(inlinePlus, inlineMinus) {
  const TermWord a = r.valueAt<Op, 1>();
  const TermWord b = r.valueAt<Op, 2>();
  if (areSmallInts(a, b) && tryAddOrSub(Op == Opcode::inlinePlus, a, b, r.at<Op, 3>())) [[likely]]
    return r.next<Op>();
  return r.outOfLine(addOrSubtract);
}

QX_HANDLER(testLT, testLE) {
  const TermWord a = r.valueAt<Op, 1>();
  const TermWord b = r.valueAt<Op, 2>();
  if (!areSmallInts(a, b)) [[unlikely]]
    return r.outOfLine(compare);
  // Both words carry the same tag, so comparing them as signed numbers orders them as their
  // values, without untagging.
  const auto first = static_cast<int32_t>(a);
  const auto second = static_cast<int32_t>(b);
  if (Op == Opcode::testLT ? first < second : first <= second) {
    // The result register is set on both ways. True goes on with the next instruction, false to
    // the label in operand 4.
    r.at<Op, 3>() = names::true_;
    return r.next<Op>();
  }
  r.at<Op, 3>() = names::false_;
  return r.jump(4);
}

// The field, when the word is a record of the shape that the cache holds; else null.
QX_INLINE TermWord* cachedField(TermWord word, const CodeWord* cacheWords) {
  const auto* cache = reinterpret_cast<const FieldCache*>(cacheWords);
  // An equal arity means the same features in the same places, so the cached index holds without a
  // lookup. The record test must come first, since the arity is read through the word.
  const bool hits = qx_isProperRecord(word) && qx_record(word)->arity == cache->arity;
  return hits ? qx_record(word)->fields() + cache->index : nullptr;
}

QX_HANDLER(inlineDot, inlineDot) {
  // Operands 1 to 3 are the record, the feature and the target, so the cache starts at word 4.
  // selectField fills it at the same place.
  const TermWord* field = cachedField(r.valueAt<Op, 1>(), r.pc + 4);
  if (!field) [[unlikely]]
    return r.outOfLine(selectField);
  r.at<Op, 3>() = qx_fieldTerm(field);
  return r.next<Op>();
}

QX_SLOW_HANDLER(inlineUparrow, inlineUparrow, selectOpenField)

QX_HANDLER(inlineAt, inlineAt) {
  // The attribute instructions have no record operand, so their cache starts one word earlier, at
  // 3. Without a self there is nothing to look in, and the slow path raises the error.
  const TermWord* field = machine.self ? cachedField(machine.self->attributes, r.pc + 3) : nullptr;
  if (!field) [[unlikely]]
    return r.outOfLine(readAttribute);
  r.at<Op, 2>() = qx_fieldTerm(field);
  return r.next<Op>();
}

QX_HANDLER(inlineAssign, inlineAssign) {
  TermWord* field =
      machine.self && machine.onToplevel() ? cachedField(machine.self->attributes, r.pc + 3) : nullptr;
  // A variable may live in the field itself, with references pointing at this cell. Storing over
  // it would change what they all see, so such a field is left to assignAttribute.
  if (!field || qx_isVarWord(*field)) [[unlikely]]
    return r.outOfLine(assignAttribute);
  *field = r.at<Op, 2>();
  return r.next<Op>();
}
