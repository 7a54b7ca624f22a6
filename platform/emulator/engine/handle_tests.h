// The handlers that branch on the shape of a value, and those that then read its fields. None of them binds.
#pragma once

#include "code/match_table.h"
#include "engine/handle_terms.h"
#include "engine/tests.h"

QX_HANDLER(testLiteralX, testLiteralG) {
  const TermWord word = r.valueAt<Op, 1>();
  if (word == r.pc[2]) return r.next<Op>();
  // Any other value is certain not to match. What is left may be unbound, so no branch can be
  // chosen here.
  if (qx_isValue(word)) [[likely]]
    return r.jump(3);
  return r.outOfLine(testConstant);
}

QX_HANDLER(testNumberX, testNumberG) {
  const TermWord word = r.valueAt<Op, 1>();
  // Two small integers are equal just when their words are. Other words, values included, need
  // testConstant.
  if (qx_isSmallInt(word)) [[likely]]
    return word == r.pc[2] ? r.next<Op>() : r.jump(3);
  return r.outOfLine(testConstant);
}

QX_HANDLER(testRecordX, testRecordG) {
  const TermWord word = r.valueAt<Op, 1>();
  if (matchesRecord(word, r.pc[2], arityOperand(r.pc, 3))) {
    // s is set without WriteModeBit, so the get instructions after the test only read.
    r.s = toWord(qx_record(word)->fields());
    return r.next<Op>();
  }
  if (qx_isValue(word)) [[likely]]
    return r.jump(4);
  return r.outOfLine(testVariableForRecord, r.pc[2], arityOperand(r.pc, 3), 4);
}

QX_HANDLER(testListX, testListG) {
  const TermWord word = r.valueAt<Op, 1>();
  if (qx_isPair(word)) {
    r.s = toWord(qx_pair(word));
    return r.next<Op>();
  }
  if (qx_isValue(word)) [[likely]]
    return r.jump(2);
  return r.outOfLine(testVariableForRecord, atoms::cons, ArityWord::tuple(2), 2);
}

QX_HANDLER(testBoolX, testBoolG) {
  const TermWord word = r.valueAt<Op, 1>();
  if (word == names::true_) return r.next<Op>();
  // There are two ways out besides going on: operand 2 is the label for false, operand 3 the one
  // for any value that is not a boolean.
  if (word == names::false_) return r.jump(2);
  return qx_isValue(word) ? r.jump(3) : r.outOfLine(suspendOn<TermWord>, r.at<Op, 1>());
}

QX_HANDLER(matchX, matchG) {
  const TermWord word = r.valueAt<Op, 1>();
  if (!MatchTable::isPlainKey(word)) [[unlikely]]
    return r.outOfLine(matchRareKey);
  // The table answers a distance from this instruction, not an address. Going through follow keeps
  // shallow guards informed, as for the other tests.
  return r.follow(r.pc + pointerOperand<MatchTable>(r.pc, 2)->lookupPlain(word, r.s));
}

QX_HANDLER(getVariableX, getVariableG) {
  r.at<Op, 1>() = qx_fieldTerm(r.nextField());
  return r.next<Op>();
}

QX_HANDLER(getVarVarXX, getVarVarGG) {
  r.at<Op, 1>() = qx_fieldTerm(r.nextField());
  // The order matters, since each nextField moves s on by one field.
  r.at<Op, 2>() = qx_fieldTerm(r.nextField());
  return r.next<Op>();
}

QX_HANDLER(getVoid, getVoid) {
  // Nothing is built when reading, so skipping 3 fields just adds 3 * sizeof(TermWord) to s.
  r.s += r.pc[1] * sizeof(TermWord);
  return r.next<Op>();
}
