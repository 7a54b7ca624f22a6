// The scanner of word_scanner.l. It uses REJECT, so its stack of states must fit the buffer it is given.
#pragma once

#include <string>
#include <vector>

#include "VeskBuffer.h"

// Scans the buffer to its end and frees it, but leaves its file open. Gives the runs of characters
// between blanks and newlines, with "^" before one that begins a line; an error adds "error: message".
std::vector<std::string> scanWords(yy_buffer_state* buffer);
