// The reader: rebuilds values from the marshal format. The bytes may be anything. When they are not well
// formed the stream is left malformed, and no global name, code or breakpoint position that was read stays
// behind.
//
// What is checked is form, not meaning: loaded code is trusted code. Readers may nest, each on its own
// stream.
#pragma once

#include <span>

#include "terms/marshal_stream.h"

// Reads terms that one Marshaler wrote, and which may share nodes. False when the stream is malformed.
bool readRootTerms(MarshalStream& stream, std::span<TermWord> terms);

// 0 when the stream is malformed.
inline TermWord readRootTerm(MarshalStream& stream) {
  TermWord term = 0;
  return readRootTerms(stream, {&term, 1}) ? term : 0;
}
