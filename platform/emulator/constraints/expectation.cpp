// The checks.
#include "constraints/expectation.h"

#include <algorithm>

#include "constraints/expectation_lists.h"
#include "constraints/vectors.h"
#include "terms/list.h"
#include "terms/record.h"

namespace {

// Sorts the arguments of a propagator builtin into those it can use now, those it must wait for
// and those of a wrong type. Simple checks accept a value, note a variable through `collect`, or
// hand the term to `refuse`; checks of vectors and lists apply them to the elements and add up the
// accepted ones. `PropagatorCall` copies the arguments, records what each check answers, and
// finally raises the type error or suspends. The two lists of variables are shared, and
// constructing a checker empties them.
constexpr ArgExpectation::Declaration AsFiniteDomain = {
    [](TermWord variable, ConstraintDefinition*) { return tellFd(variable); }, nullptr};
constexpr ArgExpectation::Declaration AsBoolean = {
    [](TermWord variable, ConstraintDefinition*) { return tellBool(variable); }, nullptr};

bool hasStatus(TermWord word, VarStatus status) { return qx_isVarWord(word) && qx_varStatus(word) == status; }
bool isFreeOrConstrained(TermWord word) {
  return hasStatus(word, VarStatus::Free) || hasStatus(word, VarStatus::Kinded);
}
bool isRecordButNoTuple(TermWord word) { return qx_isProperRecord(word) && !qx_isTuple(word); }

// An integer, or two of them under any label.
ExpectResult expectRange(ArgExpectation& checker, TermWord term) {
  const auto expectBound = [&](TermWord bound) {
    return isFdInteger(qx_deref(bound)) ? ExpectAccepted : checker.refuse(bound);
  };
  const TermWord word = qx_deref(term);
  // Anything but a tuple of width 2 is judged as an integer, so a tuple of width 3 is refused as a
  // value.
  if (!isProperTuple(word) || qx_record(word)->width() != 2) return expectBound(term);
  // The second bound is not looked at before the first is accepted, so one variable at a time is
  // waited for.
  const ExpectResult first = expectBound(RecordView(word)[0]);
  return first.isAccepted() ? expectBound(RecordView(word)[1]) : first;
}

}  // namespace

ArgExpectation::ArgExpectation() {
  imposeList.clear();
  suspendList.clear();
}

ExpectResult ArgExpectation::collect(TermWord variable, EventMask events) {
  // With collecting off the variable is still accepted, but it does not get into the list.
  if (collecting_) imposeList.push_back({variable, events});
  return ExpectAccepted;
}

ExpectResult ArgExpectation::refuse(TermWord term, Declaration declaration) {
  const TermWord word = qx_deref(term);
  // A value cannot change any more, so waiting for it would be pointless.
  if (qx_isValue(word)) return ExpectTypeError;
  suspendList.push_back({term, declaration});
  // Declaring a distributed variable may take a message, so it is waited for even when it is free.
  if (!declaration.declare || !(qx_isFreeVar(word) || qx_varObjectOfKind(word, VarKindSimple)))
    waitsOnlyForFree_ = false;
  // A free or constrained variable counts as one item not yet accepted, whereas a blocked one has
  // size 0, by which `expectElements` recognizes it.
  return isFreeOrConstrained(word) ? ExpectResult{0, 1} : ExpectResult{ExpectResult::Blocked, 0};
}

ExpectResult ArgExpectation::expectIntVarEvent(TermWord term, FdEvent event) {
  const TermWord word = qx_deref(term);
  if (isFdInteger(word)) return ExpectAccepted;
  // Another kind of variable is noted with its declaration, so that imposing can make a free one a
  // finite-domain variable.
  return FdRules::isVariable(word) ? collect(term, eventMaskOf(event)) : refuse(term, AsFiniteDomain);
}

ExpectResult ArgExpectation::expectBoolVar(TermWord term) {
  const TermWord word = qx_deref(term);
  if (word == qx_makeSmallInt(0) || word == qx_makeSmallInt(1)) return ExpectAccepted;
  if (!FdRules::isVariable(word)) return refuse(term, AsBoolean);
  // The variable is narrowed during the check itself, and a tell that does not proceed is reported
  // as a type error.
  return tellBool(term) == StatusProceed ? collect(term, NoEventLists) : ExpectTypeError;
}

ExpectResult ArgExpectation::expectInt(TermWord term) {
  return acceptIf(qx_isSmallInt(qx_deref(term)), term);
}
ExpectResult ArgExpectation::expectFloat(TermWord term) { return acceptIf(qx_isFloat(qx_deref(term)), term); }
ExpectResult ArgExpectation::expectLiteral(TermWord term) {
  return acceptIf(qx_isLiteral(qx_deref(term)), term);
}

ExpectResult ArgExpectation::expectLiteralOutOf(TermWord term, std::span<const TermWord> literals) {
  return acceptIf(std::ranges::find(literals, qx_deref(term)) != literals.end(), term);
}

ExpectResult ArgExpectation::expectRecordVar(TermWord term) {
  const TermWord word = qx_deref(term);
  return qx_varObjectOfKind(word, VarKindOpenRecord) ? collect(term, NoEventLists)
                                                     : acceptIf(qx_isRecord(word), term);
}

ExpectResult ArgExpectation::expectVar(TermWord term) {
  const TermWord word = qx_deref(term);
  if (hasStatus(word, VarStatus::Free)) return collect(term, NoEventLists);
  // A constrained variable can never be free again, so it is a type error and is not waited for.
  return hasStatus(word, VarStatus::Kinded) ? ExpectTypeError : refuse(term);
}

ExpectResult ArgExpectation::expectDomDescr(TermWord term) {
  // One complement around the description is stripped, and what it encloses is checked like a
  // plain description.
  if (qx_isTuple(qx_deref(term), atoms::compl_, 1)) term = RecordView(qx_deref(term))[0];
  if (qx_deref(term) == atoms::nil) return ExpectAccepted;
  if (!qx_isPair(qx_deref(term))) return expectRange(*this, term);

  const ListShape shape = qx_checkList(term);
  if (shape.verdict == ListShape::Invalid) return ExpectTypeError;
  for (const TermWord element : ListElements(term)) {
    if (const ExpectResult result = expectRange(*this, element); !result.isAccepted()) return result;
  }
  // The elements are checked before the tail, so a wrong element is reported even while the list
  // is still open.
  return shape.isProper() ? ExpectAccepted : refuse(shape.unbound);
}

ExpectResult ArgExpectation::expectStream(TermWord term) {
  const ListShape shape = qx_checkList(term);
  if (shape.verdict == ListShape::Invalid) return ExpectTypeError;
  if (!shape.isProper()) {
    // A free or constrained tail is accepted and carries the propagator, so that the stream may
    // grow later. Any other unbound tail has to be waited for.
    if (!isFreeOrConstrained(qx_deref(shape.unbound))) return refuse(shape.unbound);
    collect(shape.unbound, NoEventLists);
  }
  return shape.length == 0 ? ExpectAccepted : ExpectResult{shape.length, shape.length};
}

ExpectResult ArgExpectation::expectElements(TermWord list, Check element) {
  const ListShape shape = qx_checkList(list);
  if (shape.verdict == ListShape::Invalid) return ExpectTypeError;
  ExpectResult total{0, shape.length};
  // Checking an element may bind the tail, so the count is what bounds the walk.
  ListElements elements(list);
  for (int index = 0; index < shape.length; ++index, ++elements) {
    const ExpectResult result = element(*this, *elements);
    if (result.isTypeError()) return result;
    // An element that is not accepted does not end the walk, so the variables of later elements
    // are noted as well.
    total.accepted += result.isAccepted();
  }
  if (shape.isProper()) return total;
  const ExpectResult tail = refuse(shape.unbound);
  // An open tail counts as one more item: two accepted elements before a free tail give 2 of 3. A
  // blocked tail makes the whole list blocked.
  return tail.size == 0 ? tail : ExpectResult{total.accepted, total.size + 1};
}

ExpectResult ArgExpectation::expectVectorOf(TermWord term, Check element) {
  const TermWord word = qx_deref(term);
  if (qx_isPair(word)) return expectElements(word, element);
  if (!qx_isRecord(word)) return refuse(term);
  const RecordView record(word);
  // The record itself counts as an accepted item. Three fields of which one is free give 3 of 4,
  // and a record without fields gives 1 of 1.
  ExpectResult total{1, static_cast<int>(record.width()) + 1};
  for (uint32_t index = record.width(); index-- > 0;) {
    const ExpectResult result = element(*this, record[index]);
    if (result.isTypeError()) return result;
    total.accepted += result.isAccepted();
  }
  return total;
}

ExpectResult ArgExpectation::expectProperRecordOf(TermWord term, Check element) {
  const TermWord word = qx_deref(term);
  return qx_isLiteral(word) || isRecordButNoTuple(word) ? expectVectorOf(word, element) : refuse(term);
}

ExpectResult ArgExpectation::expectTupleOf(TermWord term, Check element) {
  const TermWord word = qx_deref(term);
  return qx_isLiteral(word) || isProperTuple(word) ? expectVectorOf(word, element) : refuse(term);
}

ExpectResult ArgExpectation::expectListOf(TermWord term, Check element) {
  // An empty list is refused here, as it is not a pair.
  return qx_isPair(qx_deref(term)) ? expectElements(term, element) : refuse(term);
}

ExpectResult ArgExpectation::expectProperRecordWith(TermWord term, std::span<const TermWord> features) {
  const TermWord word = qx_deref(term);
  if (!qx_isLiteral(word) && !isRecordButNoTuple(word)) return refuse(term);
  const int size = static_cast<int>(features.size()) + 1;
  const bool hasAll =
      std::ranges::all_of(features, [&](TermWord feature) { return RecordView(word).find(feature); });
  // A proper record cannot gain features, so a missing one is a type error and not a reason to
  // wait.
  return hasAll ? ExpectResult{size, size} : ExpectTypeError;
}

PropagatorCall::PropagatorCall(BuiltinFunction builtin, const TermWord* x, const int* locations, int arity,
                               const char* types)
    : builtin_(builtin), types_(types), arity_(arity) {
  assert(arity <= MaxArity);
  // Without a table of locations the arguments are taken from consecutive places, starting at `x`.
  for (int index = 0; index < arity; ++index)
    arguments_[index] = qx_fieldTerm(x + (locations ? locations[index] : index));
}

void PropagatorCall::note(int position, ExpectResult result, bool toleratesFree, const char* message) {
  if (result.isAccepted()) return;
  if (result.isTypeError()) error_ = typeError(position, message);
  // A tolerated argument does not stop the call while imposing could declare all that is waited
  // for.
  stopped_ = result.isTypeError() || !toleratesFree || !waitsOnlyForFreeVariables();
  // This counts arguments and not variables: a vector with three free elements adds 1 to what
  // `ready` compares with its limit.
  ++freeArguments_;
}

BuiltinStatus PropagatorCall::status() {
  // A recorded type error takes precedence. Otherwise the waiting goes to a new thread, which gets
  // the copied arguments.
  return error_ != StatusProceed ? error_ : suspend(builtin_, {arguments_, arity_});
}
