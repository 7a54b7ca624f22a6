// Small scenarios about constraints, as text:
//
//   playInSpace("set([1] [1#3] S) card(S D) dom(3 D) ? S")  gives  "{1#3}#3 entailed"
//
// Each step is a builtin of the first of the modules that has it, `dom(Description X)` or `eq(X Y)`, and
// the machine becomes idle before the next. Arguments beyond a builtin's inputs are unified with its outputs.
// An argument {1 3#5} is a set value. The terms after the question mark are shown at the end.
#pragma once

#include <string>

// The shown terms and "entailed" or "stuck"; or "failed"; or "blocks" when a step made its caller wait; or
// the expected type, the position and the message of a type error; or "raised" and any other exception.
std::string playInSpace(std::string_view story, std::string_view modules = "FSP FSB");

struct Story {
  std::string text;
  std::string outcome;
};

void expectStories(std::initializer_list<Story> stories, std::string_view modules = "FSP FSB");
