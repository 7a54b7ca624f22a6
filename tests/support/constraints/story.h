// A constraint posted in a space on variables of given domains, and what it leaves behind: what brute force
// cannot see, such as how far a propagator narrows and what it turns into.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/machine/test_machine.h"

struct Story {
  std::string_view domains;     // Names and descriptions in turn.
  std::string_view call;        // A builtin of FDP, or of the module that a test names, and its arguments.
  std::string_view outcome;     // The variables, and then the propagator unless it has ended.
  std::string_view later = "";  // Domains told afterwards.
};

// The outcome, or "failed".
std::string play(const Story& story);

// For tests of MachineTest.
void checkStories(std::initializer_list<Story> stories);

// The expected type, the position and the message of the type error that a call of the module raises, or
// else its outcome.
std::string refusal(TestMachine& machine, const std::string& builtin, std::string_view arguments,
                    const std::string& module = "FDP");
