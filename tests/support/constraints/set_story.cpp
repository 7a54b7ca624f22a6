#include "tests/support/constraints/set_story.h"

#include <gtest/gtest.h>

#include <regex>

#include "builtins/registry.h"
#include "constraints/fset_value.h"
#include "machine/machine.h"
#include "machine/unify.h"
#include "terms/list.h"
#include "terms/record.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/term_text.h"

namespace {

// The parser knows no braces, so set values reach it as value(Description).
std::string withoutBraces(std::string_view story) {
  const std::string text = std::regex_replace(std::string(story), std::regex(R"(\{\})"), "value(nil)");
  return std::regex_replace(text, std::regex(R"(\{([^}]*)\})"), "value([$1])");
}

// Set values stand only in the step's own text, which is finite and shallow. A value that the walk meets
// behind a variable, such as a list that a program has made cyclic, is left as it is.
constexpr int MaxTextDepth = 64;

// Whether the pairs from `list` on end, by Floyd's walk of two speeds.
bool endsSomewhere(TermWord list) {
  for (TermWord slow = list, fast = list;;) {
    for (int step = 0; step < 2; ++step) {
      if (!qx_isPair(fast)) return true;
      fast = qx_tail(fast);
    }
    slow = qx_tail(slow);
    if (slow == fast && qx_isPair(fast)) return false;
  }
}

TermWord withSetValues(TermWord term, int depth = 0) {
  if (qx_isTuple(term, qx_atomFromString("value"), 1)) return makeFSetValueTerm(RecordView(term)[0]);
  if (!qx_isPair(term) || depth == MaxTextDepth || !endsSomewhere(term)) return term;
  ListBuilder list;
  for (; qx_isPair(term); term = qx_tail(term)) list.add(withSetValues(qx_head(term), depth + 1));
  return list.finish(withSetValues(term, depth + 1));
}

// The first of the modules that has the builtin.
std::string builtinNamed(TermWord label, std::string_view modules) {
  const std::string name = qx_literalPrintName(label);
  const std::vector<std::string_view> names = splitWords(modules);
  for (const std::string_view module : names) {
    if (qx_recordField(moduleByName(qx_atomFromString(std::string(module).c_str())), label) != 0)
      return std::string(module) + '.' + name;
  }
  return std::string(names.back()) + '.' + name;
}

// The arguments behind the inputs are unified with the outputs.
BuiltinStatus perform(TermWord step, std::string_view modules) {
  const TermWord label = RecordView(step).label();
  std::vector<TermWord> arguments;
  for (const TermWord argument : RecordView(step).fields()) arguments.push_back(withSetValues(argument));
  const std::string name = qx_literalPrintName(label);
  if (name == "eq") return qx_unifyTerms(arguments.at(0), arguments.at(1));
  if (name == "dom") return callBuiltin("FDB.tellConstraint", arguments);
  const std::string builtin = builtinNamed(label, modules);
  const int inputs = findBuiltin(builtin)->inArity;
  if (std::ssize(arguments) == inputs) return callBuiltin(builtin, arguments);
  TermWord output = 0;
  const BuiltinStatus status = callBuiltin(builtin, {arguments.begin(), arguments.begin() + inputs}, &output);
  return status == StatusProceed ? qx_unifyTerms(arguments.at(inputs), output) : status;
}

// A type error as its expected type, position and message; any other exception as it is.
std::string describeException() {
  const TermWord exception = qx_deref(machine.exception.value);
  const TermWord kernel = qx_recordField(exception, qx_makeSmallInt(1));
  if (kernel == 0) return "raised " + textOf(exception);
  const RecordView error(qx_deref(kernel));
  std::string text = std::string(qx_literalPrintName(qx_deref(error[3]))) + " at " + textOf(error[4]);
  if (qx_deref(error[5]) != atoms::nil) text += ": ";
  for (const TermWord code : ListElements(error[5])) text += static_cast<char>(qx_smallIntValue(code));
  return text;
}

}  // namespace

std::string playInSpace(std::string_view story, std::string_view modules) {
  const std::string text = withoutBraces(story);
  const size_t question = std::min(text.find('?'), text.size());
  NamedTerms variables;
  TestSpace space([] { return atoms::nil; });
  std::string outcome;
  for (const std::string_view step : splitWords(std::string_view(text).substr(0, question))) {
    space.run([&](TermWord) {
      const BuiltinStatus status = perform(parseTerm(step, variables), modules);
      machine.clearSuspensionVars();
      if (status != StatusProceed)
        outcome = status == StatusFail ? "failed" : status == StatusSuspend ? "blocks" : describeException();
    });
    if (space.isFailed()) return "failed";
    if (!outcome.empty()) return outcome;
  }
  if (question < text.size()) {
    for (const std::string_view name : splitWords(std::string_view(text).substr(question + 1))) {
      outcome += textOf(parseTerm(name, variables)) + ' ';
    }
  }
  return outcome + (space.status() == "succeeded(entailed)" ? "entailed" : "stuck");
}

void expectStories(std::initializer_list<Story> stories, std::string_view modules) {
  for (const Story& story : stories) EXPECT_EQ(playInSpace(story.text, modules), story.outcome) << story.text;
}
