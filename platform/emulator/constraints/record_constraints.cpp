/*
 * Implements builtins that tell, test and observe records whose features are not all known yet.
 * They check their arguments and then answer at once, suspend, or impose one of two propagators:
 * one ties the number of features to an integer, the other shows the features as a growing stream.
 * The stream propagator does not search the record for news. notifyFeatureMonitors finds it in the
 * record's suspension list by its FeatureMonitor flag and hands it the features, which appear in
 * the stream when it next runs.
 */
#include "constraints/record_constraints.h"

#include <algorithm>

#include "builtins/args.h"
#include "constraints/expectation.h"
#include "constraints/propagator_base.h"
#include "machine/unify.h"
#include "support/diagnostics.h"
#include "terms/feature.h"

namespace {

constinit ProfileNode widthProfile{"BIwidthC"};
constinit ProfileNode monitorProfile{"BImonitorArity"};

constexpr const char* WidthTypes = "record,finite domain";
constexpr const char* MonitorTypes = "any(record),any,any(list)";

// A table is never made larger than this at first; it grows as features come.
constexpr int LargestSizeHint = 1 << 12;

// Whether a dereferenced word is a variable that may still become a value of any type.
bool isUnkinded(TermWord word) { return qx_isVarWord(word) && qx_varStatus(word) != VarStatus::Kinded; }

// Of kinds that can never become records.
bool isIntegerVariable(TermWord word) { return FdRules::isVariable(word); }

std::vector<TermWord> sortedFeatures(FeatureHashTable* table) {
  std::vector<TermWord> features;
  for (const Field& entry : table->entries()) features.push_back(entry.feature);
  qx_quickSortFeatures(features);
  return features;
}

// W counts the features of R.
class WidthPropagator : public PropagatorOf<WidthPropagator, widthProfile> {
 public:
  WidthPropagator(TermWord record, TermWord width) : record_(record), width_(width) {}

  void updateHeapRefs(bool) override { collectFields(record_, width_); }
  // The arguments are not shown, so this prints as its name alone.
  TermWord getParameters() const override { return atoms::nil; }
  PropagateResult propagate() override;

 private:
  PropagateResult ofRecord(TermWord record);
  PropagateResult ofOpenRecord(OpenRecord* record);

  TermWord record_;
  TermWord width_;
};

PropagateResult WidthPropagator::propagate() {
  const TermWord record = qx_deref(record_);
  if (qx_isRecord(record)) return ofRecord(record);
  if (OpenRecord* open = OpenRecord::of(record)) return ofOpenRecord(open);
  QX_warning("unexpected bad first argument to widthC");
  return PropFailed;
}

// The record is determined, so its width is too, and W is made equal to it. With three fields, a W
// of 3 is entailed and a W of 4 fails.
PropagateResult WidthPropagator::ofRecord(TermWord record) {
  const TermWord width = qx_deref(width_);
  if (isIntegerVariable(width) || qx_isSmallInt(width))
    return replaceByInt(width_, static_cast<int>(RecordView(record).width()));
  // No record is wide enough for a big integer.
  if (qx_isBigInt(width)) return PropFailed;
  QX_error("unexpected wrong type for width in determined widthC");
  return PropEntailed;
}

// An open record can only gain features, so the present count is a lower bound for W. When W has
// come down to that count and the label is known, nothing more can be added, and the open record
// is replaced by a determined one.
PropagateResult WidthPropagator::ofOpenRecord(OpenRecord* record) {
  const int count = static_cast<int>(record->features->count());
  const TermWord width = qx_deref(width_);
  if (isIntegerVariable(width)) {
    // A boolean width is the domain {0 1} like any other.
    if (tellFd(width_, FiniteDomain(count, fdSup)) != StatusProceed) return PropFailed;
  } else if (qx_isSmallInt(width) || qx_isBigInt(width)) {
    // A W below the count fails, since features are never taken away. A larger one leaves room for
    // more.
    if (qx_isBigInt(width) || qx_smallIntValue(width) < count) return PropFailed;
  } else {
    QX_error("unexpected wrong type for width in undetermined widthC");
  }
  const TermWord label = qx_deref(record->label);
  // W is dereferenced again because the narrowing above may have determined it: with two features,
  // a W in 0#2 becomes 2 and the record can be closed. A W of 3 sleeps until another feature
  // comes, and an unknown label until it is told.
  if (qx_deref(width_) != qx_makeSmallInt(count) || !qx_isLiteral(label)) return PropSleep;
  // A record without features is just its label.
  if (count == 0) {
    const PropagateResult result = replaceByEquality(record_, label);
    if (result == PropFailed) QX_error("unexpected failure of Literal conversion");
    return result;
  }
  // Equality with a record of exactly these features rules out any further one.
  return replaceByEquality(record_,
                           qx_makeFreshRecord(label, ArityWord::of(sortedFeatures(record->features))));
}

// The features of R as a stream, which ends when R is determined or K is bound. The features that the
// stream does not show yet wait in front of the pending end, the newest first.
class MonitorArity : public PropagatorOf<MonitorArity, monitorProfile> {
 public:
  // Both pending fields start as the same unbound variable, which stands for an empty list with an
  // open end.
  MonitorArity(TermWord record, TermWord kill, TermWord tail, TermWord pending)
      : record_(record), kill_(kill), tail_(tail), pending_(pending), pendingEnd_(pending) {}

  void updateHeapRefs(bool) override { collectFields(record_, kill_, tail_, pending_, pendingEnd_); }
  TermWord getParameters() const override { return atoms::nil; }
  PropagateResult propagate() override;

  void notify(OpenRecord* record, TermWord features, bool close);

 private:
  TermWord record_;
  TermWord kill_;
  TermWord tail_;
  TermWord pending_;
  TermWord pendingEnd_;
};

// Moves the pending features into the stream. If a and then b were noted, pending is b|a|E. The
// old tail is unified with that, and E becomes the new tail, where the next run goes on.
PropagateResult MonitorArity::propagate() {
  const TermWord end = qx_deref(pendingEnd_);
  const bool isClosed = end == atoms::nil;
  const TermWord pending = pending_;
  const TermWord pendingEnd = pendingEnd_;
  // The next batch starts as an empty list again. Its end is created in the home of the old end.
  pending_ = pendingEnd_ = isClosed ? atoms::nil : qx_makeVariable(qx_varHome(end));
  if (qx_unifyTerms(pending, tail_) != StatusProceed) return PropFailed;
  tail_ = pendingEnd;
  if (isClosed) return PropEntailed;
  // Features noted before K was bound have been shown by now. The stream is then closed behind
  // them.
  return qx_isDetermined(kill_) ? replaceByEquality(tail_, atoms::nil) : PropSleep;
}

void MonitorArity::notify(OpenRecord* record, TermWord features, bool close) {
  // Once K is bound nothing more is noted, so later features do not reach the stream.
  if (qx_deref(record_) != record->word() || qx_isDetermined(kill_)) return;
  for (const TermWord feature : ListElements(features)) pending_ = qx_makePair(feature, pending_);
  // The end may already be nil from an earlier close, and must not be bound twice. Until propagate
  // hands it out, it is reachable only through this propagator.
  if (close && qx_isRef(qx_follow(pendingEnd_))) qx_bindVarUntrailed(pendingEnd_, atoms::nil);
}

// Record.tellRecordSize and Record.tellRecord. The size is only a hint.
BuiltinStatus tellLabel(TermWord label, TermWord record, TermWord size, int recordPosition) {
  const TermWord word = qx_deref(label);
  if (!qx_isLiteral(word)) {
    if (isIntegerVariable(word) || qx_isValue(word)) return raiseTypeError(0, "Literal");
    const OpenRecord* open = OpenRecord::of(word);
    // An open record with a feature can never become a literal, so waiting for it would be
    // useless. One without features still may.
    return open && open->features->count() > 0 ? StatusFail : qx_suspendOn(label);
  }
  const TermWord target = qx_deref(record);
  if (OpenRecord* open = OpenRecord::of(target)) {
    // The label is a term of its own. A width propagator may be sleeping for nothing but the
    // label, so the record's suspensions are woken here as well.
    const BuiltinStatus status = qx_unifyTerms(open->label, word);
    if (open->suspensions)
      open->suspensions = qx_wakeSuspensionList(open->suspensions, open->home(), WakeMode::Narrowing);
    return status;
  }
  if (isUnkinded(target)) {
    // The size is looked at only when a new table is made. It must be a small integer by then: an
    // unbound one raises an error and does not suspend.
    if (!qx_isSmallInt(qx_deref(size))) return raiseTypeError(1, "Int");
    const int hint = std::clamp(qx_smallIntValue(qx_deref(size)), 0, LargestSizeHint);
    // Leaves about a third more room than the hint: 10 gives 42 / 3 = 14, which is rounded up to
    // 16 slots. Hints below 5 are taken as they are, with 2 as the least.
    const int slots = hint < 5 ? hint : (hint * 4 + 2) / 3;
    return qx_unifyTerms(record, makeOpenRecord(word, nextPowerOfTwo(std::max(slots, 2))));
  }
  if (qx_isVarWord(target)) return raiseTypeError(recordPosition, "Record");
  return qx_isRecord(target) && RecordView(target).label() == word ? StatusProceed : StatusFail;
}

BuiltinStatus BItellRecordSize(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return tellLabel(args[0], args[2], args[1], 2);
}

BuiltinStatus BItellRecord(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // This builtin takes no size, so a fixed hint is passed.
  return tellLabel(args[0], args[1], qx_makeSmallInt(4), 1);
}

BuiltinStatus BIrecordIsC(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const TermWord word = qx_deref(args[0]);
  // Waits only while the answer is open. An open record already counts as true, and an integer
  // variable as false, though neither is determined.
  if (isUnkinded(word) || qx_varObjectOfKind(word, VarKindFs) || qx_varObjectOfKind(word, VarKindCt))
    return qx_suspendOn(args[0]);
  return args.boolResult(1, qx_isRecord(word) || OpenRecord::of(word));
}

// A record, or a variable that may become one. An integer variable never does.
BuiltinStatus awaitRecord(TermWord term) {
  const TermWord word = qx_deref(term);
  if (qx_isRecord(word) || OpenRecord::of(word)) return StatusProceed;
  if (isIntegerVariable(word) || qx_isValue(word)) return raiseTypeError(0, "Record");
  return qx_suspendOn(term);
}

BuiltinStatus BIwidthC(TermWord* x, const int* locations) {
  PropagatorCall call(BIwidthC, x, locations, 2, WidthTypes);
  QX_TRY(awaitRecord(call[0]));
  const TermWord width = qx_deref(call[1]);
  const bool mayCount = isIntegerVariable(width) || isUnkinded(width) || qx_isInt(width);
  // A width that can never be an integer fails here and raises no type error.
  if (!mayCount) return StatusFail;
  if (!call.require(0, expect::recordVar).tolerate(1, expect::intVarAny).ready()) return call.status();
  return call.impose(new WidthPropagator(call[0], call[1]));
}

TermWord featureList(TermWord record) {
  const std::vector<TermWord> features = RecordView(record).arity().features();
  return qx_makeList(features);
}

BuiltinStatus BImonitorArity(TermWord* x, const int* locations) {
  PropagatorCall call(BImonitorArity, x, locations, 3, MonitorTypes);
  QX_TRY(awaitRecord(call[0]));
  const TermWord word = qx_deref(call[0]);
  OpenRecord* open = OpenRecord::of(word);
  // All features are known, so the whole list is told at once and no propagator is needed.
  if (!open) return qx_unifyTerms(call[2], featureList(word));
  if (qx_isDetermined(call[1])) return qx_unifyTerms(call[2], open->features->sortedFeatures(atoms::nil));

  TermWord tail = 0;
  // The call sets tail to the unbound end of the list. With a and b present, the stream starts as
  // a|b|T and the propagator continues at T.
  const TermWord features = open->features->openFeatureList(machine.currentBoard, tail);
  QX_TRY(qx_unifyTerms(call[2], features));
  if (!call.require(0, expect::recordVar).require(1, expect::freeVar).ready()) return call.status();
  const BuiltinStatus status = call.impose(new MonitorArity(call[0], call[1], tail, qx_makeVariable()));
  // Without the flag, notifyFeatureMonitors would pass over this propagator and the stream would
  // never grow.
  call.imposedRecord()->set(PropagatorFlag::FeatureMonitor);
  return status;
}

BuiltinStatus BIrecordSelect(TermWord* x, const int* locations) {
  const Args args{x, locations};
  TermWord field = 0;
  const BuiltinStatus status = recordSelect(args[0], args[1], field);
  return status == StatusProceed ? args.result(2, field) : status;
}

}  // namespace

bool hasFeatureMonitors(const OpenRecord* record) {
  for (const SuspensionList* node = record->suspensions; node; node = node->next) {
    const Suspension entry = node->entry;
    // The thread test comes first, since only the other entries hold a propagator record.
    if (!entry.isThread() && !entry.isDead() && entry.propagator()->has(PropagatorFlag::FeatureMonitor))
      return true;
  }
  return false;
}

// Only hands the features over. Each stream changes when its propagator runs.
void notifyFeatureMonitors(OpenRecord* record, TermWord features, bool close) {
  for (const SuspensionList* node = record->suspensions; node; node = node->next) {
    const Suspension entry = node->entry;
    if (entry.isThread() || entry.isDead() || !entry.propagator()->has(PropagatorFlag::FeatureMonitor))
      continue;
    // The cast relies on the flag alone, so no other class of propagator may carry it.
    static_cast<MonitorArity*>(entry.propagator()->propagator.get())->notify(record, features, close);
  }
}

const BuiltinDescriptor* recordConstraintBuiltins() {
  // The result carries no length, so the empty last row marks the end.
  static constexpr BuiltinDescriptor table[] = {
      {"tellRecordSize", 3, 0, BItellRecordSize},
      {"tellRecord", 2, 0, BItellRecord},
      {"isC", 1, 1, BIrecordIsC},
      {"widthC", 2, 0, BIwidthC},
      {"monitorArity", 3, 0, BImonitorArity},
      {"^", 2, 1, BIrecordSelect},
      {},
  };
  widthProfile.init();
  monitorProfile.init();
  return table;
}
