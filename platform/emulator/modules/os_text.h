// Virtual strings on their way to the operating system. One conversion takes at most MaxOsText characters, so
// that a builtin's work is bounded; the builtins that write hand back the rest for the next call.
#pragma once

#include <string>

#include "builtins/args.h"

inline constexpr size_t MaxOsText = 16384;

struct ConvertedText {
  bool isComplete() const { return stopper == 0; }

  std::string text;
  TermWord stopper = 0;  // The unbound variable at which the conversion stopped, or the term at the limit.
  TermWord rest = 0;     // The virtual string that is left then.
};

// Converts as much as it can. Numbers get the host's minus sign. The only other outcome is a type error.
Expected<ConvertedText> vsToBuffer(TermWord virtualString);

// The whole text of a path, a command or a name. It waits for unbound parts, and refuses a text that is too
// long or that holds a zero, at which the host would cut it.
Expected<std::string> osText(TermWord virtualString);

BuiltinStatus raiseLimit(const char* text);
inline BuiltinStatus raiseTextTooLong() { return raiseLimit("virtual string too long"); }
