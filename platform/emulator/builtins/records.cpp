// The modules Record, Tuple and List. A literal and a list pair are records here too.
#include "builtins/records.h"

#include <algorithm>

#include "builtins/args.h"
#include "machine/selection.h"
#include "machine/variable.h"

namespace {

// Variables that are constrained already.

VarObject* openRecordOf(TermWord term) { return qx_varObjectOfKind(qx_deref(term), VarKindOpenRecord); }

// Of a term as qx_follow gives it.
bool mayBecomeRecord(TermWord term) {
  // A variable that carries no constraint yet can still become a record. Of the constrained ones
  // only an open record can, so a finite domain variable answers false and its caller raises a
  // type error where waiting would never end.
  return qx_isRef(term) && (qx_varStatus(qx_deref(term)) != VarStatus::Kinded || openRecordOf(term));
}

// Does not wait for a variable that can never pass the test.
Expected<TermWord> recordThat(TermWord term, bool (*test)(TermWord), const char* type) {
  if (mayBecomeRecord(term)) return qx_suspendOn(term);
  if (!test(term)) return raiseTypeError(0, type);
  return term;
}

// Inspecting.

BuiltinStatus BIlabel(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // An open record may know its label before its features, so the answer need not wait for the
  // whole record. When the label is unbound too, the thread waits for the label alone.
  if (VarObject* openRecord = openRecordOf(args[0])) {
    const TermWord label = qx_follow(openRecordOps.label(openRecord));
    return qx_isRef(label) ? qx_suspendOn(label) : args.result(1, label);
  }
  QX_EXPECT(record, recordThat(args[0], qx_isRecord, "Record"));
  return args.result(1, RecordView(record).label());
}

// Never suspends: an unbound variable answers false, a determined value that is no record raises,
// and an open record answers true as soon as its label is bound.
BuiltinStatus BIhasLabel(TermWord* x, const int* locations) {
  const Args args{x, locations};
  if (VarObject* openRecord = openRecordOf(args[0])) {
    return args.boolResult(1, qx_isDetermined(openRecordOps.label(openRecord)));
  }
  if (qx_isValue(args[0]) && !qx_isRecord(args[0])) return raiseTypeError(0, "Record");
  return args.boolResult(1, qx_isValue(args[0]));
}

BuiltinStatus BIwidth(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const TermWord word = qx_deref(args[0]);
  if (qx_varObjectOfKind(word, VarKindBool) || qx_varObjectOfKind(word, VarKindFd)) {
    return raiseTypeError(0, "Record");
  }
  QX_EXPECT(record, args.record(0));
  return args.intResult(1, RecordView(record).width());
}

BuiltinStatus BIarity(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(record, recordThat(args[0], qx_isRecord, "Record"));
  return args.result(1, RecordView(record).arity().featureList());
}

BuiltinStatus BIwaitOr(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(term, args.record(0));
  // A literal has no field that could ever be bound, so waiting on it would never end.
  if (qx_isLiteral(term)) return raiseTypeError(0, "ProperRecord");
  const RecordView record(term);
  for (uint32_t index = 0; index < record.width(); ++index) {
    if (qx_isDetermined(record[index])) return args.result(1, record.arity().featureAt(index));
  }
  // The thread is hung on every field, so whichever is bound first wakes it. The builtin then runs
  // again from its start and the scan above finds that field.
  for (uint32_t index = 0; index < record.width(); ++index) qx_suspendOn(record[index]);
  return StatusSuspend;
}

BuiltinStatus BIaritySublist(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.awaitBoth());
  QX_EXPECT(first, args.record(0));
  QX_EXPECT(second, args.record(1));
  const ArityWord wanted = RecordView(first).arity();
  const ArityWord offered = RecordView(second).arity();
  for (uint32_t index = 0; index < wanted.width(); ++index) {
    // Only features count, not labels or values. With a(x:1 y:2) first and b(x:3 y:4 z:5) second
    // the answer is true; the other way round z gives a negative index and the answer is false.
    if (offered.indexOf(wanted.featureAt(index)) < 0) return args.boolResult(2, false);
  }
  return args.boolResult(2, true);
}

BuiltinStatus BItoDictionary(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(term, args.record(0));
  const RecordView record(term);
  // Sized for the whole record at once, but never below InitialSlots, so a record without fields
  // still gets a usable table.
  FeatureHashTable* table = FeatureHashTable::create(std::max(record.width(), DictionaryConst::InitialSlots));
  auto* dictionary = heapNew<DictionaryConst>(machine.currentBoard, table);
  for (uint32_t index = 0; index < record.width(); ++index) {
    dictionary->put(record.arity().featureAt(index), record[index]);
  }
  return args.result(1, dictionary->term());
}

// Building.

BuiltinStatus BIadjoin(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.awaitBoth());
  QX_EXPECT(first, args.record(0));
  QX_EXPECT(second, args.record(1));
  return args.result(2, qx_isLiteral(first) ? second : qx_recordAdjoin(first, second));
}

BuiltinStatus BIadjoinAt(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.awaitBoth());
  QX_EXPECT(feature, args.feature(1));
  QX_EXPECT(record, args.record(0));
  return args.result(3, qx_recordAdjoinAt(record, feature, args[2]));
}

bool isFieldPair(TermWord word) {
  // Following the feature leaves an unbound one a reference, which is no feature, so such a pair
  // is rejected here and checkFieldPairs looks at it again.
  return qx_isTuple(word, atoms::hash, 2) && qx_isFeature(qx_follow(RecordView(word)[0]));
}

// As qx_checkList, but an unbound feature is something to wait for as well.
ListShape checkFieldPairs(TermWord pairs) {
  const ListShape shape = qx_checkList(pairs, isFieldPair);
  if (shape.verdict != ListShape::Invalid) return shape;
  TermWord rest = qx_deref(pairs);
  // The length of an invalid list counts the elements that passed, so this walks up to the one
  // that did not. For [a#1 F#2] with F unbound the length is 1, one pair is skipped, and F#2 turns
  // the verdict into Unbound with F to wait for. For [a#1 b] the next element is no # pair and the
  // list stays Invalid.
  for (int passed = 0; passed < shape.length; ++passed) rest = qx_deref(qx_tail(rest));
  if (!qx_isPair(rest) || !qx_isTuple(qx_deref(qx_head(rest)), atoms::hash, 2)) return shape;
  const TermWord feature = qx_follow(RecordView(qx_deref(qx_head(rest)))[0]);
  return qx_isRef(feature) ? ListShape{ListShape::Unbound, shape.length, feature} : shape;
}

// The checks of the builtins that make a record out of a base, which passes `isBase`, and a list. A malformed
// list is reported before a wrong base, and that before anything is waited for.
BuiltinStatus requireBaseAndList(TermWord base, bool (*isBase)(TermWord), const char* baseType,
                                 const ListShape& list, const char* listType) {
  if (list.verdict == ListShape::Invalid) return raiseTypeError(1, listType);
  if (!isBase(base) && !mayBecomeRecord(base)) return raiseTypeError(0, baseType);
  if (!list.isProper()) return qx_suspendOn(list.unbound);
  return qx_isRef(base) ? qx_suspendOn(base) : StatusProceed;
}

constexpr const char* FieldListType = "finite list(Feature#Value)";

BuiltinStatus BIadjoinList(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(requireBaseAndList(args[0], qx_isRecord, "Record", checkFieldPairs(args[1]), FieldListType));
  if (args[1] == atoms::nil) return args.result(2, args[0]);
  return args.result(2, qx_recordAdjoinList(args[0], qx_fieldsOfPairs(args[1])));
}

BuiltinStatus BIlistToRecord(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return listToRecord(args[0], args[1], args.slot(2));
}

// Of a proper list of features. A repeated one is the kernel error with the given name.
Expected<ArityWord> arityOfList(TermWord label, TermWord list, const char* error) {
  std::vector<TermWord> features = qx_listToVector(list);
  // Sorting also drops repeated features, so the count has to be taken before it. For [b a b]
  // three are given and two are left, and the difference raises the error.
  const size_t given = features.size();
  qx_quickSortFeatures(features);
  if (features.size() != given) return raiseKernelError(error, label, list);
  return ArityWord::of(features);
}

BuiltinStatus BIrecordMake(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const ListShape features = qx_checkList(args[1], qx_isFeature);
  QX_TRY(requireBaseAndList(args[0], qx_isLiteral, "Literal", features, "finite list(Feature)"));
  QX_EXPECT(arity, arityOfList(args[0], args[1], "recordConstruction"));
  return args.result(2, qx_makeFreshRecord(args[0], arity));
}

BuiltinStatus BItupleMake(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.awaitBoth());
  QX_EXPECT(width, args.integer(1));
  QX_EXPECT(label, args.literal(0));
  // The test for a small integer has to come first, since only then can the value be read; an
  // integer too large for that is refused like a negative one. Width 0 is accepted.
  if (!qx_isSmallInt(width) || qx_smallIntValue(width) < 0)
    return raiseTypeError(1, "(non-negative small) Int");
  return args.result(2, qx_makeFreshRecord(label, ArityWord::tuple(qx_smallIntValue(width))));
}

BuiltinStatus BIclone(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(record, args.record(0));
  // Only the label and the arity are handed over, so the field values of the argument do not reach
  // the result.
  return args.result(1, qx_makeFreshRecord(RecordView(record).label(), RecordView(record).arity()));
}

// Matching patterns. A constrained variable is not waited for at once, since its constraint may decide.

BuiltinStatus awaitUnlessKinded(TermWord term) {
  return qx_isRef(term) && qx_varStatus(qx_deref(term)) != VarStatus::Kinded ? qx_suspendOn(term)
                                                                             : StatusProceed;
}

BuiltinStatus BItest(TermWord* x, const int* locations) {
  constexpr const char* FeaturesType = "non-empty finite list(Feature)";
  const Args args{x, locations};
  QX_TRY(awaitUnlessKinded(args[0]));
  QX_TRY(args.value(1).status);
  QX_TRY(args.value(2).status);
  QX_EXPECT(label, args.literal(1));
  QX_EXPECT(features, args.list(2, FeaturesType, qx_isFeature));
  if (features == atoms::nil) return raiseTypeError(2, FeaturesType);
  QX_EXPECT(arity, arityOfList(label, features, "recordPattern"));

  const TermWord term = args[0];
  VarObject* openRecord = openRecordOf(term);
  // An open record that already excludes the label or the arity falls through and answers false
  // below. One that may still match has to be waited for. A variable with another constraint is no
  // record and answers false at once.
  if (openRecord && !openRecordOps.excludes(openRecord, label, arity)) return qx_suspendOn(term);
  return args.boolResult(
      3, qx_isRecord(term) && RecordView(term).label() == label && RecordView(term).arity() == arity);
}

BuiltinStatus BItestLabel(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const TermWord term = args[0];
  QX_TRY(awaitUnlessKinded(term));
  QX_EXPECT(wanted, args.literal(1));
  if (VarObject* openRecord = openRecordOf(term)) {
    const TermWord label = qx_follow(openRecordOps.label(openRecord));
    // Waits for both, because the label may become known while the record itself stays open.
    return qx_isRef(label) ? qx_suspendOn(term, label) : args.boolResult(2, label == wanted);
  }
  return args.boolResult(2, qx_isRecord(term) && RecordView(term).label() == wanted);
}

BuiltinStatus BItestFeature(TermWord* x, const int* locations) {
  const Args args{x, locations};
  TermWord field = names::unit;
  const BuiltinStatus status = selectFeature(args[0], args[1], field, false);
  if (status == StatusSuspend) return args.suspendOnInputs(2);
  // A failed selection means that the record lacks the feature, which is an answer here and not a
  // failure; errors go on to the caller.
  if (status != StatusProceed && status != StatusFail) return status;
  args.boolResult(2, status == StatusProceed);
  return args.result(3, field);
}

}  // namespace

BuiltinStatus listToRecord(TermWord label, TermWord pairs, TermWord& record) {
  label = qx_follow(label);
  QX_TRY(requireBaseAndList(label, qx_isLiteral, "Literal", checkFieldPairs(pairs), FieldListType));
  const std::vector<Field> fields = qx_fieldsOfPairs(pairs);
  const TermWord made = qx_makeRecord(label, fields);
  // Making the record merges repeated features, which shows as a smaller width: [a#1 a#2] has two
  // fields but gives width 1. The caller's record is written only after this test, so an error
  // leaves it untouched.
  if (RecordView(made).width() != fields.size()) return raiseKernelError("recordConstruction", label, pairs);
  record = made;
  return StatusProceed;
}

const BuiltinDescriptor* mod_int_Record() {
  // The rows live in a static vector that each call fills anew, so a pointer from an earlier call
  // should not be used after the next one.
  static std::vector<BuiltinDescriptor> table;
  table = {
      {"is", 1, 1, BItypeTest<qx_isRecord>},
      {"label", 1, 1, BIlabel},
      {"hasLabel", 1, 1, BIhasLabel},
      {"width", 1, 1, BIwidth},
      {"arity", 1, 1, BIarity},
      {"waitOr", 1, 1, BIwaitOr},
      {"aritySublist", 2, 1, BIaritySublist},
      {"toDictionary", 1, 1, BItoDictionary},
      {"adjoin", 2, 1, BIadjoin},
      {"adjoinAt", 3, 1, BIadjoinAt},
      {"adjoinList", 2, 1, BIadjoinList},
      {"make", 2, 1, BIrecordMake},
      {"clone", 1, 1, BIclone},
      {"test", 3, 1, BItest},
      {"testLabel", 2, 1, BItestLabel},
      {"testFeature", 2, 2, BItestFeature},
  };
  for (const BuiltinDescriptor* row = openRecordBuiltins; row && row->name; ++row) table.push_back(*row);
  // The nameless row ends the table for its readers, so it has to follow the added rows.
  table.emplace_back();
  return table.data();
}

const BuiltinDescriptor* mod_int_Tuple() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isTuple>}, {"make", 2, 1, BItupleMake}, {}};
  return Table;
}

const BuiltinDescriptor* mod_int_List() {
  static constexpr BuiltinDescriptor Table[] = {{"toRecord", 2, 1, BIlistToRecord}, {}};
  return Table;
}
