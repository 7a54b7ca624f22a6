// The term printer: any term in the language's own syntax, bounded in depth and width. It never fails, and
// it does not recurse on the C stack, since the depth is the caller's choice.
#pragma once

#include <string>

#include "include/qx_types.h"
#include "support/output_stream.h"

// With the configured print width. Whatever prints a variable may call it in turn, on the stream it was
// given.
void qx_printValue(qxostream& stream, TermWord term, int depth);

// A negative depth or width stands for the configured one.
qxostream& qx_printTerm(TermWord term, qxostream& stream, int depth = -1, int width = -1);
std::string qx_termText(TermWord term, int depth = -1, int width = -1);

// With the limits taken as they are, even when negative.
size_t qx_termTextSize(TermWord term, int depth, int width);

// These share one buffer, which the next call overwrites.
const char* qx_termToCString(TermWord term, int depth, int width);
const char* qx_termToCString(TermWord term);  // With the limits for error messages.
inline const char* qx_termToShortString(TermWord term) { return qx_termToCString(term, 10, 10); }

// How a variable prints is the machine's business. Start-up fills this in; without it each prints as "_".
inline void (*printVariableHook)(qxostream& stream, TermWord* cell, int depth);
