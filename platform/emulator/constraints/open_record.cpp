#include "constraints/open_record.h"

#include <vector>

#include "builtins/args.h"
#include "builtins/records.h"
#include "constraints/expectation.h"
#include "constraints/record_constraints.h"
#include "gc/copy.h"
#include "machine/exception.h"
#include "machine/unify.h"
#include "terms/feature.h"
#include "terms/list.h"
#include "terms/printer.h"

namespace {

OpenRecord* from(VarObject* variable) { return static_cast<OpenRecord*>(variable); }

VariableHandle handle(TermWord* cell) { return {cell, EventLists()}; }

// The first status that is no success.
BuiltinStatus unifyAll(const std::vector<TermPair>& pairs, bool tentative) {
  for (const auto& [first, second] : pairs) {
    if (const BuiltinStatus status = qx_unifyTerms(first, second, tentative); status != StatusProceed)
      return status;
  }
  return StatusProceed;
}

// The label of a record must be a literal.
BuiltinStatus unifyLabels(TermWord a, TermWord b, bool tentative) {
  const BuiltinStatus status = qx_unifyTerms(a, b, tentative);
  if (status != StatusProceed) return status;
  const TermWord label = qx_deref(a);
  return qx_isValue(label) && !qx_isLiteral(label) ? StatusFail : StatusProceed;
}

bool valid(VarObject* variable, TermWord value) {
  const OpenRecord* record = from(variable);
  value = qx_deref(value);
  const TermWord label = qx_deref(record->label);
  return qx_isLiteral(value) && record->features->count() == 0 && (qx_isVarWord(label) || label == value);
}

BuiltinStatus bind(VarObject* variable, TermWord* cell, TermWord value, bool tentative) {
  OpenRecord* record = from(variable);
  value = qx_deref(value);
  std::vector<TermPair> pairs;
  if (!qx_isRecord(value) || !record->features->matchRecord(value, pairs)) return StatusFail;

  const VariableHandle self = handle(cell);
  if (self.isLocal && !tentative && hasFeatureMonitors(record)) {
    notifyFeatureMonitors(record, record->features->missingFeatures(value), true);
  }
  const TermWord label = record->label;
  self.wakeForBinding();
  self.bindTo(value);
  const BuiltinStatus status = unifyLabels(label, RecordView(value).label(), tentative);
  return status == StatusProceed ? unifyAll(pairs, tentative) : status;
}

// The fields of the features that both tables have.
std::vector<TermPair> sharedFields(FeatureHashTable* table, FeatureHashTable* other) {
  std::vector<TermPair> pairs;
  for (const Field& entry : other->entries()) {
    if (const TermWord present = table->lookup(entry.feature)) pairs.push_back({present, entry.value});
  }
  return pairs;
}

BuiltinStatus unify(VarObject* variable, TermWord* cell, TermWord* otherCell, bool tentative) {
  OpenRecord* other = OpenRecord::of(*otherCell);
  if (!other) return StatusFail;
  OpenRecord* record = from(variable);
  const VariableHandle a = handle(cell);
  const VariableHandle b = handle(otherCell);
  FeatureHashTable* aTable = record->features;
  FeatureHashTable* bTable = other->features;
  const TermWord aGains = bTable->missingKeys(aTable);
  const TermWord bGains = aTable->missingKeys(bTable);
  const bool aLacks = aGains != atoms::nil;
  const bool bLacks = bGains != atoms::nil;
  if (!tentative) {
    if (a.isLocal && aLacks) notifyFeatureMonitors(record, aGains, false);
    if (b.isLocal && bLacks) notifyFeatureMonitors(other, bGains, false);
  }
  const TermWord aLabel = record->label;
  const TermWord bLabel = other->label;
  wakeForUnification(a, aLacks, b, bLacks);

  std::vector<TermPair> pairs;
  // Of two local ones, the one with more features takes the other's, which saves the copying of the larger
  // table.
  const VariableHandle* survivor = a.isLocal && b.isLocal ? (aTable->count() > bTable->count() ? &a : &b)
                                                          : chooseSurvivor(a, aLacks, b, bLacks);
  if (survivor) {
    const VariableHandle& loser = survivor == &a ? b : a;
    OpenRecord* kept = from(survivor->object);
    // A global one survives only if it gains nothing, so its table is only read.
    pairs = survivor->isLocal ? from(loser.object)->features->merge(kept->features)
                              : sharedFields(kept->features, from(loser.object)->features);
    loser.giveWayTo(*survivor);
  } else {
    // Both are global: a new local one takes the features of both, and A's label.
    const bool bIsLarger = bTable->count() >= aTable->count();
    auto* both = freeListNew<OpenRecord>(aLabel, (bIsLarger ? bTable : aTable)->copy());
    pairs = (bIsLarger ? aTable : bTable)->merge(both->features);
    const TermWord heir = qx_makeCell(both->word());
    a.giveWayTo(handle(qx_refCell(heir)));
    b.giveWayTo(handle(qx_refCell(heir)));
  }
  const BuiltinStatus status = unifyLabels(bLabel, aLabel, tentative);
  return status == StatusProceed ? unifyAll(pairs, tentative) : status;
}

void dispose(VarObject* variable) {
  OpenRecord* record = from(variable);
  if (record->suspensions) qx_disposeSuspensionList(record->suspensions);
  record->features->dispose();
  freeListDelete(record);
}

// Like the record that it will be, without the variable's name.
void print(qxostream& stream, const char* /*name*/, VarObject* variable, int depth) {
  OpenRecord* record = from(variable);
  qx_printValue(stream, record->label, 0);
  stream << '(';
  if (depth < 1) {
    stream << ",,, ";
  } else {
    record->features->print(stream, depth - 1);
  }
  stream << "...)";
}

int suspCount(VarObject* variable) { return qx_suspensionListCount(variable->suspensions); }

VarObject* copy(VarObject* variable) { return heapNew<OpenRecord>(*from(variable)); }

void gcRecurse(VarObject* variable) {
  OpenRecord* record = from(variable);
  qx_gcTerm(&record->label);
  record->features = qx_gcFeatureTable(record->features);
}

bool excludes(VarObject* variable, TermWord label, ArityWord arity) {
  OpenRecord* record = from(variable);
  const TermWord known = qx_deref(record->label);
  return (qx_isLiteral(known) && known != label) || record->features->hasFeatureNotIn(arity);
}

TermWord labelOf(VarObject* variable) { return from(variable)->label; }

TermWord lookup(VarObject* variable, TermWord feature) { return from(variable)->features->lookup(feature); }

// Gives a local open record a feature that it does not have yet.
TermWord addFeature(OpenRecord* record, TermWord feature) {
  const TermWord field = qx_makeVariable();
  FeatureHashTable::insertNew(record->features, feature, field);
  notifyFeatureMonitors(record, qx_makeList({feature}), false);
  if (record->suspensions)
    record->suspensions = qx_wakeSuspensionList(record->suspensions, record->home(), WakeMode::Narrowing);
  return field;
}

// The record is made an open record, or is replaced by a local one, that has the feature.
BuiltinStatus constrainToFeature(TermWord record, TermWord feature, TermWord& field) {
  const TermWord open = makeOpenRecord(qx_makeVariable(), 4);
  field = qx_makeVariable();
  FeatureHashTable::insertNew(OpenRecord::of(qx_deref(open))->features, feature, field);
  return qx_unifyTerms(record, open);
}

BuiltinStatus BIdelayedSelect(TermWord* x, const int* locations);

// R^F for an F that is not known yet: R becomes an open record, and a thread selects the field once F is.
BuiltinStatus delaySelect(TermWord record, TermWord feature, TermWord& field) {
  if (isUnconstrained(qx_follow(record))) QX_TRY(qx_unifyTerms(record, makeOpenRecord(qx_makeVariable(), 4)));
  field = qx_makeVariable();
  const TermWord arguments[] = {record, feature, field};
  const TermWord waitsFor[] = {feature};
  return suspendBuiltinOnVars(BIdelayedSelect, arguments, waitsFor);
}

// R F Out: Out is R^F.
BuiltinStatus BIdelayedSelect(TermWord* x, const int* locations) {
  const Args args{x, locations};
  TermWord field = 0;
  const BuiltinStatus status = recordSelect(args[0], args[1], field);
  return status == StatusProceed ? qx_unifyTerms(args[2], field) : status;
}

}  // namespace

TermWord makeOpenRecord(TermWord label, uint32_t slots) {
  return qx_makeCell(freeListNew<OpenRecord>(label, FeatureHashTable::create(slots))->word());
}

BuiltinStatus recordSelect(TermWord record, TermWord feature, TermWord& field, bool waits) {
  TermWord* cell = nullptr;
  const TermWord word = qx_deref(record, cell);
  const TermWord key = qx_deref(feature);
  // A feature that is an open record with features can never become a literal.
  const OpenRecord* openKey = OpenRecord::of(key);
  if (openKey && openKey->features->count() > 0) return raiseTypeError(1, "Feature");
  if (qx_isVarWord(key)) {
    // A value that can have no fields blames the feature all the same.
    if (qx_isValue(word) && !qx_isRecord(word)) return raiseTypeError(1, "Feature");
    if (waits) return qx_suspendOn(record, feature);
    return delaySelect(record, feature, field);
  }
  if (!qx_isFeature(key)) return raiseTypeError(1, "Feature");
  if (OpenRecord* open = OpenRecord::of(word)) {
    if (const TermWord known = open->features->lookup(key)) {
      field = known;
      return StatusProceed;
    }
    if (!qx_isLocalVar(cell)) return constrainToFeature(record, key, field);
    field = addFeature(open, key);
    return StatusProceed;
  }
  // A variable of another kind fails to become an open record.
  if (qx_isVarWord(word)) return constrainToFeature(record, key, field);
  if (!qx_isRecord(word)) return raiseTypeError(0, "Record");
  field = RecordView(word).find(key);
  return field ? StatusProceed : StatusFail;
}

void initOpenRecords() {
  varKindOps(VarKindOpenRecord) = {valid, bind, unify, dispose, print, suspCount, copy, gcRecurse};
  openRecordOps = {excludes, labelOf, lookup, [](TermWord record, TermWord feature, TermWord& field) {
                     return recordSelect(record, feature, field);
                   }};
  openRecordBuiltins = recordConstraintBuiltins();
}
