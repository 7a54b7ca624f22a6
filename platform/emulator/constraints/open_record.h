// Open records: variables that will become records, of which some features and perhaps the label are known.
//
// The known features map to their fields in a hash table of the variable. A local open record gains features
// in place. One of an enclosing space is never changed: a new local open record takes its place behind the
// trailed cell, as for every constrained kind. All events of an open record wake its one list.
//
// The propagator of Record.monitorArity is found on that list by its flag. While the record is local, it is
// told of every feature that the record gains, and of the end when the record is bound.
#pragma once

#include "constraints/constrained_variable.h"
#include "terms/feature_table.h"

struct OpenRecord : ConstrainedVariable {
  OpenRecord(TermWord label, FeatureHashTable* features)
      : ConstrainedVariable(VarKindOpenRecord), label(label), features(features) {}

  // The open record that a dereferenced word holds, or null.
  static OpenRecord* of(TermWord word) {
    return static_cast<OpenRecord*>(qx_varObjectOfKind(word, VarKindOpenRecord));
  }

  TermWord label;  // A literal, or a reference to an unbound variable.
  Low<FeatureHashTable> features;
};

// A new open record of the current space, in a new cell. The label is a literal or a reference.
TermWord makeOpenRecord(TermWord label, uint32_t slots);

// Record^Feature: the field, which an open record gains if need be. StatusSuspend names its variables.
// Without `waits`, a feature that is not known yet gives a new variable at once, which a thread binds to the
// field once the feature is known.
BuiltinStatus recordSelect(TermWord record, TermWord feature, TermWord& field, bool waits = true);
inline BuiltinStatus selectOrDelay(TermWord record, TermWord feature, TermWord& field) {
  return recordSelect(record, feature, field, false);
}

// Makes the kind known to the machine, and adds the constraint builtins to the module Record.
void initOpenRecords();
