// The constraints on open records in the module Record: telling a label and a size, the width, the stream
// of features, and the selection of a field that waits for it.
#pragma once

#include "constraints/open_record.h"

// Whether a propagator of Record.monitorArity watches the record.
bool hasFeatureMonitors(const OpenRecord* record);

// Tells the record's feature monitors of new features, a list. With `close` they
// also learn that there will be no more.
void notifyFeatureMonitors(OpenRecord* record, TermWord features, bool close);

// The rows of the module Record.
const BuiltinDescriptor* recordConstraintBuiltins();
