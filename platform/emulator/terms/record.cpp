#include "terms/record.h"

#include <algorithm>

#include "terms/list.h"

namespace {

std::vector<TermWord> sortedFeaturesOf(std::span<const Field> fields) {
  std::vector<TermWord> features;
  features.reserve(fields.size());
  for (const Field& field : fields) features.push_back(field.feature);
  qx_quickSortFeatures(features);
  return features;
}

// The target has all the features of the source.
void copyFields(const RecordView& source, const RecordView& target) {
  const bool sameShape = source.arity() == target.arity();
  for (uint32_t index = 0; index < source.width(); ++index) {
    target.fields()[sameShape ? index : target.arity().indexOf(source.arity().featureAt(index))] =
        source[index];
  }
}

// A copy with further features, whose fields are left unset.
RecordView widen(const RecordView& record, TermWord label, std::span<const TermWord> sortedFeatures) {
  const auto isKnown = [&](TermWord feature) { return record.arity().indexOf(feature) >= 0; };
  const ArityWord arity = std::ranges::all_of(sortedFeatures, isKnown)
                              ? record.arity()
                              : ArityWord::of(qx_featureUnion(record.arity().features(), sortedFeatures));
  const RecordView wider = RecordView::make(label, arity);
  copyFields(record, wider);
  return wider;
}

}  // namespace

RecordView RecordView::make(TermWord label, ArityWord arity) {
  if (arity == ArityWord::tuple(0)) return RecordView(label);
  if (arity == ArityWord::tuple(2) && label == atoms::cons) return RecordView(qx_makePair(0, 0));
  return RecordView(Record::make(label, arity)->term());
}

TermWord qx_recordField(TermWord term, TermWord feature) {
  term = qx_deref(term);
  return qx_isRecord(term) ? RecordView(term).find(feature) : 0;
}

TermWord qx_makeRecord(TermWord label, ArityWord arity, const TermWord* fields) {
  const RecordView record = RecordView::make(label, arity);
  for (TermWord& field : record.fields()) field = *fields++;
  return record.term();
}

TermWord qx_makeRecord(TermWord label, std::span<const Field> fields) {
  const TermWord record = RecordView::make(label, ArityWord::of(sortedFeaturesOf(fields))).term();
  qx_recordPutPairs(record, fields);
  return record;
}

std::vector<Field> qx_fieldsOfPairs(TermWord pairs) {
  std::vector<Field> fields;
  for (const TermWord element : ListElements(pairs)) {
    const RecordView pair(element);
    fields.push_back({qx_deref(pair[0]), pair[1]});
  }
  return fields;
}

TermWord qx_makeFreshRecord(TermWord label, ArityWord arity) {
  const RecordView record = RecordView::make(label, arity);
  qx_recordFillFreshVars(record);
  return record.term();
}

void qx_recordFillFreshVars(RecordView record) { std::ranges::fill(record.fields(), currentHomeWord); }

TermWord qx_recordCopy(TermWord record) {
  const RecordView view(record);
  return widen(view, view.label(), {}).term();
}

TermWord qx_recordAdjoin(TermWord first, TermWord second) {
  const RecordView winner(second);
  const RecordView both = widen(RecordView(first), winner.label(), winner.arity().features());
  copyFields(winner, both);
  return both.term();
}

TermWord qx_recordAdjoinAt(TermWord record, TermWord feature, TermWord value) {
  const Field field{feature, value};
  return qx_recordAdjoinList(record, {&field, 1});
}

TermWord qx_recordAdjoinList(TermWord record, std::span<const Field> fields) {
  const RecordView view(record);
  const TermWord wider = widen(view, view.label(), sortedFeaturesOf(fields)).term();
  qx_recordPutPairs(wider, fields);
  return wider;
}

bool qx_recordPutFeature(TermWord record, TermWord feature, TermWord value) {
  const RecordView view(record);
  const int index = view.arity().indexOf(feature);
  if (index >= 0) view.fields()[index] = value;
  return index >= 0;
}

bool qx_recordPutPairs(TermWord record, std::span<const Field> fields) {
  return std::ranges::all_of(
      fields, [&](const Field& field) { return qx_recordPutFeature(record, field.feature, field.value); });
}

TermWord qx_recordReplaceFeature(TermWord record, TermWord feature, TermWord value) {
  const RecordView view(record);
  const int index = view.arity().indexOf(feature);
  if (index < 0) return 0;
  if (qx_isVarWord(view.fields()[index])) return qx_recordAdjoinAt(record, feature, value);
  view.fields()[index] = value;
  return record;
}
