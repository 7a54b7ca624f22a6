// Small text helpers that all phases of the generator share.
#pragma once

#include <string>

namespace qxflex {

// Formats like printf, into a string of whatever length it takes.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...);

// A character as diagnostics and dumps show it: itself when printable, else as a C escape.
std::string readable(int character);

}  // namespace qxflex
