// The C interface: what kind of term a term is.

#include "include/qx.h"
#include "terms/entities.h"
#include "terms/extension.h"
#include "terms/procedure.h"
#include "terms/virtual_string.h"

namespace {

int answer(const ListShape& shape, TermWord* unbound) {
  if (unbound) *unbound = shape.verdict == ListShape::Unbound ? shape.unbound : 0;
  return shape.isProper();
}

}  // namespace

// The condition is about the dereferenced `word`.
#define QX_TYPE_TEST(name, condition)     \
  int name(TermWord term) {               \
    const TermWord word = qx_deref(term); \
    return (condition);                   \
  }

QX_TYPE_TEST(QX_isVariable, qx_isVarWord(word))
QX_TYPE_TEST(QX_isValue, qx_isValue(word))
QX_TYPE_TEST(QX_isLiteral, qx_isLiteral(word))
QX_TYPE_TEST(QX_isAtom, qx_isAtom(word))
QX_TYPE_TEST(QX_isName, qx_isName(word))
QX_TYPE_TEST(QX_isBool, qx_isBool(word))
QX_TYPE_TEST(QX_isTrue, word == names::true_)
QX_TYPE_TEST(QX_isFalse, word == names::false_)
QX_TYPE_TEST(QX_isUnit, word == names::unit)
QX_TYPE_TEST(QX_isNil, word == atoms::nil)
QX_TYPE_TEST(QX_isCons, qx_isPair(word))
QX_TYPE_TEST(QX_isPair, word == atoms::hash || qx_isTuple(word, atoms::hash))
QX_TYPE_TEST(QX_isPair2, qx_isTuple(word, atoms::hash, 2))
QX_TYPE_TEST(QX_isTuple, qx_isTuple(word))
QX_TYPE_TEST(QX_isRecord, qx_isRecord(word))
QX_TYPE_TEST(QX_isSmallInt, qx_isSmallInt(word))
QX_TYPE_TEST(QX_isBigInt, qx_isBigInt(word))
QX_TYPE_TEST(QX_isInt, qx_isInt(word))
QX_TYPE_TEST(QX_isFloat, qx_isFloat(word))
QX_TYPE_TEST(QX_isNumber, qx_isNumber(word))
QX_TYPE_TEST(QX_isFeature, qx_isFeature(word))
QX_TYPE_TEST(QX_isProcedure, qx_isProcedure(word))
QX_TYPE_TEST(QX_isCell, qx_isConst(word, ConstKind::Cell))
QX_TYPE_TEST(QX_isPort, qx_isConst(word, ConstKind::Port))
QX_TYPE_TEST(QX_isObject, qx_isConst(word, ConstKind::Object))
QX_TYPE_TEST(QX_isDictionary, qx_isConst(word, ConstKind::Dictionary))
QX_TYPE_TEST(QX_isForeignPointer, qx_isConst(word, ConstKind::ForeignPointer))
QX_TYPE_TEST(QX_isChunk, qx_isChunk(word))
QX_TYPE_TEST(QX_isExtension, qx_isExtension(word))
QX_TYPE_TEST(QX_isThread, qx_isExtension(word, ThreadValueKind))
QX_TYPE_TEST(QX_isBitString, qx_isExtension(word, BitStringKind))
QX_TYPE_TEST(QX_isByteString, qx_isExtension(word, ByteStringKind))
QX_TYPE_TEST(QX_isHeapChunk, qx_isExtension(word, HeapChunkKind))

int QX_isList(TermWord term, TermWord* unbound) { return answer(qx_checkList(term), unbound); }

int QX_isString(TermWord term, TermWord* unbound) {
  return answer(qx_checkList(term, qx_isCharCode), unbound);
}

int QX_isProperString(TermWord term, TermWord* unbound) {
  return answer(qx_checkList(term, qx_isNonZeroCharCode), unbound);
}

int QX_isVirtualString(TermWord term, TermWord* unbound) {
  return answer(qx_readVirtualString(term, nullptr), unbound);
}

TermWord QX_deref(TermWord term) { return qx_deref(term); }

TermWord QX_termType(TermWord term) { return qx_termType(qx_deref(term)); }

int QX_eq(TermWord a, TermWord b) { return qx_follow(a) == qx_follow(b); }
