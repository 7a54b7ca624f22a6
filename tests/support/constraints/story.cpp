#include "tests/support/constraints/story.h"

#include <gtest/gtest.h>

#include "constraints/propagator_base.h"
#include "terms/list.h"
#include "tests/support/constraints/store.h"

std::string play(const Story& story) {
  NamedTerms names;
  const auto tell = [&](std::string_view domains) {
    const std::vector<std::string_view> words = splitWords(domains);
    ListBuilder variables;
    for (size_t i = 0; i < words.size(); i += 2) {
      post("FDB.tellConstraint", {parseTerm(words[i + 1], names), parseTerm(words[i], names)});
      variables.add(parseTerm(words[i], names));
    }
    return variables.finish();
  };
  const PropagatorRecord* record = nullptr;
  TestSpace space([&] {
    const TermWord variables = tell(story.domains);
    const std::vector<std::string_view> words = splitWords(story.call);
    std::vector<TermWord> arguments;
    for (size_t i = 1; i < words.size(); ++i) arguments.push_back(parseTerm(words[i], names));
    post("FDP." + std::string(words[0]), arguments);
    record = currentPropagator;
    return variables;
  });
  if (!space.run([&](TermWord) { tell(story.later); })) return "failed";
  return textOf(space.root()) + (record->isDead() ? "" : ' ' + propagatorToString(record->propagator));
}

void checkStories(std::initializer_list<Story> stories) {
  for (const Story& story : stories)
    EXPECT_EQ(play(story), story.outcome) << story.call << ' ' << story.later;
}

std::string refusal(TestMachine& machine, const std::string& builtin, std::string_view arguments) {
  const std::string outcome = machine.call("FDP." + builtin, arguments);
  if (!outcome.starts_with("error(kernel(type")) return outcome;
  const std::vector<TermWord> fields = elementsOf(elementsOf(machine.lastException())[0]);
  std::string text = textOf(fields[3]) + ' ' + textOf(fields[4]) + ':';
  for (const TermWord character : elementsOf(fields[5]))
    text += static_cast<char>(qx_smallIntValue(character));
  return text;
}
