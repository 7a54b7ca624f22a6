// Terms from text, in the language's own syntax:
//
//   a  'an atom'  ~3  1.5  "string"  true  unit  [a b]  H|T  a#b  f(1 x:Y)  _  $Value.wait  $OS.read
//
// The last two are builtins. A capitalised word is a variable, which is made at its first mention.
// Malformed text throws std::invalid_argument.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "terms/procedure.h"
#include "terms/roots.h"

using NamedTerms = std::map<std::string, Root, std::less<>>;

TermWord parseTerm(std::string_view text, NamedTerms& variables);

// Splits at the blanks outside brackets and quotes.
std::vector<std::string_view> splitWords(std::string_view text);

// As Module.name, with or without quotes around the name, or by the name alone for a builtin of no module.
BuiltinConst* findBuiltin(std::string_view name);
