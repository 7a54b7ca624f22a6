// Records. To the language a literal is a record without fields and a list pair is '|'(Head Tail), and each
// of them has no other form. `Record` is the heap layout of all the rest; `RecordView` reads any of the
// three, and the builders here always answer the right form.
#pragma once

#include <initializer_list>
#include <span>

#include "terms/arity.h"
#include "terms/atoms.h"

struct Record {
  // The fields are left unset.
  static Record* make(TermWord label, ArityWord arity) {
    return new (qx_heapAlloc(sizeof(Record) + size_t{arity.width()} * sizeof(TermWord))) Record{label, arity};
  }

  uint32_t width() const { return arity.width(); }
  TermWord* fields() { return reinterpret_cast<TermWord*>(this + 1); }
  TermWord term() const { return qx_makeTagged(this, TagRecord); }

  TermWord label;
  ArityWord arity;
};

inline Record* qx_record(TermWord word) { return qx_untag<Record>(word, TagRecord); }

// The tests take dereferenced words.
constexpr bool qx_isProperRecord(TermWord word) { return qx_hasTag(word, TagRecord); }
constexpr bool qx_isRecord(TermWord word) {
  return qx_isProperRecord(word) || qx_isPair(word) || qx_isLiteral(word);
}
inline bool qx_isTuple(TermWord word) {
  return qx_isProperRecord(word) ? qx_record(word)->arity.isTuple() : qx_isRecord(word);
}

// A tuple with fields, not a list pair, that has this label.
inline bool qx_isTuple(TermWord word, TermWord label) {
  return qx_isProperRecord(word) && qx_record(word)->label == label && qx_record(word)->arity.isTuple();
}
inline bool qx_isTuple(TermWord word, TermWord label, uint32_t width) {
  return qx_isTuple(word, label) && qx_record(word)->width() == width;
}

class RecordView {
 public:
  // Of a dereferenced word for which qx_isRecord holds.
  explicit RecordView(TermWord record) : term_(record) {
    if (qx_isProperRecord(record)) {
      label_ = qx_record(record)->label;
      arity_ = qx_record(record)->arity;
      fields_ = qx_record(record)->fields();
    } else if (qx_isPair(record)) {
      label_ = atoms::cons;
      arity_ = ArityWord::tuple(2);
      fields_ = &qx_pair(record)->head;
    } else {
      label_ = record;
    }
  }

  // A new record whose fields the caller sets.
  static RecordView make(TermWord label, ArityWord arity);

  TermWord term() const { return term_; }
  TermWord label() const { return label_; }
  ArityWord arity() const { return arity_; }
  uint32_t width() const { return arity_.width(); }

  // The raw cells, which may hold variable words.
  std::span<TermWord> fields() const { return {fields_, width()}; }

  // The term in a field, counted from 0.
  TermWord operator[](uint32_t index) const { return qx_fieldTerm(fields_ + index); }

  // The term at a dereferenced feature, or 0.
  TermWord find(TermWord feature) const {
    const int index = arity_.indexOf(feature);
    return index < 0 ? 0 : (*this)[index];
  }

 private:
  TermWord term_;
  TermWord label_ = 0;
  ArityWord arity_ = ArityWord::tuple(0);
  TermWord* fields_ = nullptr;
};

// The term at a feature of any term, or 0 when that is no record or has no such field.
TermWord qx_recordField(TermWord term, TermWord feature);

// Labels and features are dereferenced words from here on.

// Takes as many fields as the arity has.
TermWord qx_makeRecord(TermWord label, ArityWord arity, const TermWord* fields);

inline TermWord qx_makeTuple(TermWord label, std::span<const TermWord> fields) {
  return qx_makeRecord(label, ArityWord::tuple(fields.size()), fields.data());
}
inline TermWord qx_makeTuple(TermWord label, std::initializer_list<TermWord> fields) {
  return qx_makeTuple(label, std::span(fields.begin(), fields.size()));
}

// first#second
inline TermWord qx_makeHashPair(TermWord first, TermWord second) {
  return qx_makeTuple(atoms::hash, {first, second});
}

struct Field {
  TermWord feature;
  TermWord value;
};

// The fields come in any order. Of a repeated feature the last value holds.
TermWord qx_makeRecord(TermWord label, std::span<const Field> fields);
inline TermWord qx_makeRecord(TermWord label, std::initializer_list<Field> fields) {
  return qx_makeRecord(label, std::span(fields.begin(), fields.size()));
}

// The fields that a proper list of determined Feature#Value pairs names.
std::vector<Field> qx_fieldsOfPairs(TermWord pairs);

// A record whose fields are fresh variables.
TermWord qx_makeFreshRecord(TermWord label, ArityWord arity);
void qx_recordFillFreshVars(RecordView record);

// A fresh record that shares the fields of the given one.
TermWord qx_recordCopy(TermWord record);

// The fields of both, with the label and the values of the second.
TermWord qx_recordAdjoin(TermWord first, TermWord second);
TermWord qx_recordAdjoinAt(TermWord record, TermWord feature, TermWord value);
TermWord qx_recordAdjoinList(TermWord record, std::span<const Field> fields);

// These two overwrite fields of a record that is being built. False when a feature is missing.
bool qx_recordPutFeature(TermWord record, TermWord feature, TermWord value);
bool qx_recordPutPairs(TermWord record, std::span<const Field> fields);

// Changes a field of a mutable record and answers the record, or 0 when the feature is missing. A field that
// is a variable's cell must stay, so then the answer is a changed copy.
TermWord qx_recordReplaceFeature(TermWord record, TermWord feature, TermWord value);
