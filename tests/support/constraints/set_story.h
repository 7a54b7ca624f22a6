// Small scenarios about finite sets, as text:
//
//   playInSpace("set([1] [1#3] S) card(S D) dom(3 D) ? S")  gives  "{1#3}#3 entailed"
//
// Each step is a builtin of FSB or FSP, `dom(Description X)` or `eq(X Y)`, and the machine becomes idle
// before the next. An argument {1 3#5} is a set value. The terms after the question mark are shown at the
// end.
#pragma once

#include <string>

// The shown terms and "entailed" or "stuck"; or "failed"; or "blocks" when a step made its caller wait; or
// the expected type, the position and the message of a type error.
std::string playInSpace(std::string_view story);

struct Story {
  std::string text;
  std::string outcome;
};

void expectStories(std::initializer_list<Story> stories);
