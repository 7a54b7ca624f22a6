/*
 * Plays a constraint story in a fresh space and renders what is left as text to compare. The
 * script tells the first domains and posts the call, a second step tells the later domains, and
 * the root is then printed with the propagator if that is still there. Type errors are checked
 * separately, by calling the machine and taking its last exception apart.
 */
#include "tests/support/constraints/story.h"

#include <gtest/gtest.h>

#include "constraints/propagator_base.h"
#include "tests/support/constraints/kept_propagator.h"
#include "tests/support/constraints/store.h"

std::string play(const Story& story) {
  NamedTerms names;
  KeptPropagator record;
  TestSpace space([&] {
    const TermWord variables = tellDomains(story.domains, names);
    postCall("FDP", story.call, names);
    record = currentPropagator;
    return variables;
  });
  // One table of names serves both steps, so the later domains reach the script's variables. The
  // answer is also false if the script itself has failed.
  if (!space.run([&](TermWord) { tellDomains(story.later, names); })) return "failed";
  return textOf(space.root()) + (record.hasEnded() ? "" : ' ' + propagatorToString(record.propagator()));
}

void checkStories(std::initializer_list<Story> stories) {
  for (const Story& story : stories)
    EXPECT_EQ(play(story), story.outcome) << story.call << ' ' << story.later;
}

std::string refusal(TestMachine& machine, const std::string& builtin, std::string_view arguments,
                    const std::string& module) {
  const std::string outcome = machine.call(module + '.' + builtin, arguments);
  if (!outcome.starts_with("error(kernel(type")) return outcome;
  const std::vector<TermWord> fields = elementsOf(elementsOf(machine.lastException())[0]);
  std::string text = textOf(fields[3]) + ' ' + textOf(fields[4]) + ':';
  // The message is a vector of character codes, which are joined into a string.
  for (const TermWord character : elementsOf(fields[5]))
    text += static_cast<char>(qx_smallIntValue(character));
  return text;
}
