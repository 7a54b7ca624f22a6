// The C interface: lists, tuples and records. A record whose fields are not given starts with fresh
// variables, which QX_putArg and QX_putSubtree overwrite. Misuse is warned of and answered with no term.

#include "capi/term_arguments.h"
#include "include/qx.h"
#include "machine/selection.h"
#include "terms/list.h"

namespace {

// Builds and reads lists, tuples and records for C code. Terms are dereferenced before their
// fields are touched, so callers may pass references. A record is either built with all its fields
// at once or made fresh and then filled by index or by feature. This helper returns its 0 so that
// a check and its refusal fit in one expression.
TermWord refuse(const char* complaint) {
  QX_warning("%s", complaint);
  return 0;
}

// List pairs count as well as records. The word must be dereferenced already.
bool hasFields(TermWord word) { return qx_isPair(word) || qx_isProperRecord(word); }

bool hasIndex(const RecordView& record, int index, const char* function) {
  // Indices start at 0, so a width of 3 admits 0 to 2. The sign is tested before the cast, which
  // would turn -1 into a huge number.
  if (index >= 0 && static_cast<uint32_t>(index) < record.width()) return true;
  QX_warning("%s: invalid index: %d", function, index);
  return false;
}

}  // namespace

TermWord QX_nil() { return atoms::nil; }
TermWord QX_cons(TermWord head, TermWord tail) { return qx_makePair(head, tail); }

TermWord QX_head(TermWord list) {
  return QX_isCons(list) ? qx_head(qx_deref(list)) : refuse("QX_head: no cons");
}
TermWord QX_tail(TermWord list) {
  return QX_isCons(list) ? qx_tail(qx_deref(list)) : refuse("QX_tail: no cons");
}

int QX_length(TermWord list) {
  const ListShape shape = qx_checkList(list);
  // A list whose tail is still unbound gives -1 just as a term that is no list does, so 0 can only
  // mean the empty list.
  return shape.isProper() ? shape.length : -1;
}

TermWord QX_toList(int length, const TermWord* elements) { return qx_makeList(termArray(elements, length)); }

TermWord QX_label(TermWord record) {
  return QX_isRecord(record) ? RecordView(qx_deref(record)).label() : refuse("QX_label: no record");
}

int QX_width(TermWord record) {
  // A refusal reads as width 0, which only the warning sets apart from a real one.
  return static_cast<int>(QX_isRecord(record) ? RecordView(qx_deref(record)).width()
                                              : refuse("QX_width: no record"));
}

TermWord QX_tuple(TermWord label, int width) {
  if (!QX_isLiteral(label)) return refuse("QX_tuple: label is no literal");
  // A negative width is taken as 0.
  return qx_makeFreshRecord(qx_deref(label), ArityWord::tuple(std::max(width, 0)));
}

TermWord QX_mkTuple(TermWord label, int width, ...) {
  QX_FURTHER_TERMS(fields, width);
  // For a label that is no literal, QX_tuple is called only for its warning and its 0.
  return QX_isLiteral(label) ? qx_makeTuple(qx_deref(label), fields) : QX_tuple(label, width);
}

TermWord QX_mkTupleC(const char* label, int width, ...) {
  QX_FURTHER_TERMS(fields, width);
  return qx_makeTuple(qx_atomFromString(label), fields);
}

// The width is free: QX_pair(3) makes a # tuple with three fresh fields.
TermWord QX_pair(int width) { return QX_tuple(atoms::hash, width); }

void QX_putArg(TermWord tuple, int index, TermWord value) {
  tuple = qx_deref(tuple);
  if (!hasFields(tuple) || !qx_isTuple(tuple)) return QX_warning("QX_putArg: no record");
  if (hasIndex(RecordView(tuple), index, "QX_putArg")) RecordView(tuple).fields()[index] = value;
}

// Unlike QX_putArg this does not insist on a tuple. For other records the index is the position
// among the stored fields.
TermWord QX_getArg(TermWord record, int index) {
  if (!hasFields(qx_deref(record))) return refuse("QX_getArg: no record");
  const RecordView view(qx_deref(record));
  return hasIndex(view, index, "QX_getArg") ? view[index] : 0;
}

namespace {

Arity* arityOfFeatures(TermWord features) {
  // A list that cannot be normalized gives 0, which becomes a null arity. QX_makeArity and
  // QX_record both pass that on as their own empty answer.
  const TermWord sorted = qx_normalizeFeatureList(features);
  return sorted ? ArityTable::find(sorted) : nullptr;
}

}  // namespace

// A module may keep the arity as long as it likes, out of the collector's sight.
Arity* QX_makeArity(TermWord features) {
  Arity* arity = arityOfFeatures(features);
  if (arity) ArityTable::keep(arity);
  return arity;
}

TermWord QX_record(TermWord label, TermWord features) {
  Arity* arity = arityOfFeatures(features);
  return arity ? qx_makeFreshRecord(qx_deref(label), arity) : 0;
}

TermWord QX_recordInit(TermWord label, TermWord pairs) {
  return qx_makeRecord(qx_deref(label), qx_fieldsOfPairs(pairs));
}

void QX_putSubtree(TermWord record, TermWord feature, TermWord value) {
  record = qx_deref(record);
  if (!hasFields(record)) return QX_warning("QX_putSubtree: invalid record");
  if (!qx_recordPutFeature(record, qx_deref(feature), value)) QX_warning("QX_putSubtree: invalid feature");
}

TermWord QX_subtree(TermWord term, TermWord feature) {
  term = qx_deref(term);
  feature = qx_deref(feature);
  if (qx_isRecord(term)) return RecordView(term).find(feature);
  // A class gives 0 before its features are looked at, so they cannot be read through this
  // function.
  return qx_as<ClassRecord>(term) ? 0 : qx_chunkFeature(term, feature);
}

TermWord QX_arityList(TermWord record) { return RecordView(qx_deref(record)).arity().featureList(); }

TermWord QX_adjoinAt(TermWord record, TermWord feature, TermWord value) {
  // Both refusals are silent, unlike most in this interface, so the caller must test for 0.
  if (!QX_isRecord(record) || !QX_isFeature(feature)) return 0;
  return qx_recordAdjoinAt(qx_deref(record), qx_deref(feature), value);
}
