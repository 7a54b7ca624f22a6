/*
 * Makes variables and posts constraints through the engine's builtins, at the top level or inside
 * spaces. A TestSpace operation hands a C++ function to the machine as a one-argument procedure,
 * which Space.new or Space.inject runs in a thread of the space. The function passes through a
 * single static slot, so a step must be set just before the call that starts its thread. Inside a
 * space the first failed post sets a shared flag: later posts are skipped, and the step then fails
 * its space.
 */
#include "tests/support/constraints/store.h"

#include <gtest/gtest.h>

#include "builtins/args.h"
#include "constraints/fd_variable.h"
#include "constraints/vectors.h"
#include "machine/unify.h"
#include "terms/printer.h"
#include "tests/support/machine/test_machine.h"

namespace {

// The step that the next thread of a space is to run. It is taken when it starts, so that it can set another.
TestSpace::Step pendingStep;
// Set by noteStatus inside a space, and cleared by BIrunStep when the step ends, so one failed
// step does not silence the next.
bool stepHasFailed = false;

// Empties the slot before the step runs. When a step of a parent creates a child space,
// procedureFor fills the slot again from within this call, and the child's thread finds its own
// step there.
BuiltinStatus BIrunStep(TermWord* x, const int* locations) {
  std::exchange(pendingStep, nullptr)(Args{x, locations}[0]);
  return std::exchange(stepHasFailed, false) ? StatusFail : StatusProceed;
}

// The builtin is made once and shared by all steps, so only the slot tells them apart. A second
// call before the first step has started would replace that step.
TermWord procedureFor(const TestSpace::Step& step) {
  static BuiltinConst* const runStep = BuiltinConst::make("runStep", 1, 0, BIrunStep, true);
  pendingStep = step;
  return runStep->term();
}

// Builtins never move, so they are looked up once.
const BuiltinConst* builtinNamed(const std::string& name) {
  static std::map<std::string, BuiltinConst*> known;
  BuiltinConst*& builtin = known[name];
  return builtin ? builtin : builtin = findBuiltin(name);
}

// Failing is a legitimate result inside a space, so it only sets the flag there. Any other status
// but StatusProceed is reported to the test as well, and in a space it also stops the rest of the
// step.
void noteStatus(BuiltinStatus status) {
  if (status == StatusProceed) return;
  stepHasFailed = !machine.onToplevel();
  if (status == StatusFail && stepHasFailed) return;
  const bool raises = status == StatusRaise || status == StatusRaiseFillIn;
  ADD_FAILURE() << "Posting answered " << status << (raises ? ": " + textOf(machine.exception.value) : "");
}

}  // namespace

// The vector must hold exactly the inputs. It is then widened to the full arity, so the output
// slot follows the last input: with two inputs and one output, the result is read from index 2.
// Asking for an output that the builtin lacks makes at() throw.
BuiltinStatus callBuiltin(const std::string& name, std::vector<TermWord> inputs, TermWord* output) {
  const BuiltinConst* builtin = builtinNamed(name);
  if (std::ssize(inputs) != builtin->inArity)
    throw std::invalid_argument("Wrong number of arguments for " + name);
  inputs.resize(builtin->arity());
  const BuiltinStatus status = builtin->function(inputs.data(), nullptr);
  if (output) *output = inputs.at(builtin->inArity);
  return status;
}

void post(const std::string& name, const std::vector<TermWord>& arguments) {
  if (!stepHasFailed) noteStatus(callBuiltin(name, arguments));
}

void post(BuiltinFunction builtin, std::vector<TermWord> arguments) {
  if (!stepHasFailed) noteStatus(builtin(arguments.data(), nullptr));
}

void postEqual(TermWord a, TermWord b) {
  if (!stepHasFailed) noteStatus(qx_unifyTerms(a, b));
}

TermWord newFdVar(int low, int high) { return FdRules::makeTerm({low, high}); }
TermWord newFdVar(const IntSet& domain) {
  return FdRules::makeTerm(FiniteDomain::fromDescription(describe(domain)));
}

// Each element gets a variable of its own; filling the vector with one term would make them all
// the same variable.
std::vector<TermWord> newFdVars(int count, int low, int high) {
  std::vector<TermWord> variables(count);
  for (TermWord& variable : variables) variable = newFdVar(low, high);
  return variables;
}

TermWord newSetVar(const IntSet& known, const IntSet& possible, int minCard, int maxCard) {
  const TermWord variable = qx_makeVariable();
  post("FSB.set", {describe(known), describe(possible), variable});
  post("FSB.cardRange", {qx_makeSmallInt(minCard), qx_makeSmallInt(maxCard), variable});
  return variable;
}

// Words are taken in pairs: "X 0#9 Y 5" tells 0#9 to X and 5 to Y, and answers the list of X and
// Y. A last word without a partner is ignored.
TermWord tellDomains(std::string_view domains, NamedTerms& names) {
  const std::vector<std::string_view> words = splitWords(domains);
  ListBuilder variables;
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    post("FDB.tellConstraint", {parseTerm(words[i + 1], names), parseTerm(words[i], names)});
    variables.add(parseTerm(words[i], names));
  }
  return variables.finish();
}

// With the module FDP, "sum [X Y] '=:' Z" becomes a call of FDP.sum with three arguments.
void postCall(const std::string& module, std::string_view call, NamedTerms& names) {
  const std::vector<std::string_view> words = splitWords(call);
  std::vector<TermWord> arguments;
  for (size_t i = 1; i < words.size(); ++i) arguments.push_back(parseTerm(words[i], names));
  post(module + '.' + std::string(words[0]), arguments);
}

TermWord describe(const IntSet& values) {
  ListBuilder list;
  for (const int value : values) list.add(qx_makeSmallInt(value));
  return list.finish();
}

std::vector<TermWord> elementsOf(TermWord vector) {
  std::vector<TermWord> elements;
  // A negative size would turn into a huge unsigned one in reserve, so it is raised to 0.
  elements.reserve(std::max(vectorSize(vector), 0));
  for (const TermWord element : VectorElements(vector)) elements.push_back(element);
  return elements;
}

std::vector<Root> rootedElementsOf(TermWord vector) {
  const std::vector<TermWord> elements = elementsOf(vector);
  return {elements.begin(), elements.end()};
}

std::string textOf(TermWord term) { return qx_termText(term, 1000, 1000); }

// The script is captured by reference, which holds because its thread runs before the constructor
// returns. If the parent has already failed, nothing runs and the space stays unset.
TestSpace::TestSpace(const std::function<TermWord()>& script, TestSpace* parent) : parent_(parent) {
  runInParent([&] {
    TermWord space = 0;
    callBuiltin("Space.new", {procedureFor([&script](TermWord root) { postEqual(root, script()); })}, &space);
    space_ = space;
  });
}

TestSpace TestSpace::ofProcedure(TermWord script) {
  TermWord space = 0;
  // Space.new answers StatusYield when it has made the space, so here that is the success and
  // StatusProceed is not.
  if (const BuiltinStatus status = callBuiltin("Space.new", {script}, &space); status != StatusYield)
    throw std::invalid_argument("No script: " + textOf(script));
  // The object roots the space before the machine runs the script.
  TestSpace made(space, nullptr);
  TestMachine::runUntilIdle();
  return made;
}

// With a parent, the action becomes a step of that parent, and so on outwards until a space of the
// top level is reached. Only there is the machine run until idle, which also runs the threads that
// the nested steps have started.
void TestSpace::runInParent(const std::function<void()>& action) const {
  if (parent_) {
    parent_->run([&](TermWord) { action(); });
  } else {
    action();
    TestMachine::runUntilIdle();
  }
}

bool TestSpace::run(const Step& step) {
  if (!isFailed()) runInParent([&] { callBuiltin("Space.inject", {space_, procedureFor(step)}); });
  return !isFailed();
}

// The copy gets the same parent as the original. It is stored in a Root within the action, since
// the machine goes on running after it.
TestSpace TestSpace::clone() const {
  Root copy;
  runInParent([&] {
    TermWord space = 0;
    if (callBuiltin("Space.clone", {space_}, &space) != StatusProceed)
      throw std::logic_error("The space is not stable");
    copy = space;
  });
  return {copy, parent_};
}

void TestSpace::mergeIntoParent() {
  if (parent_ && parent_->isFailed()) return;
  runInParent([&] {
    TermWord root = 0;
    const BuiltinStatus status = callBuiltin("Space.merge", {space_}, &root);
    // StatusYield is the normal answer of a merge. Another one goes through noteStatus, so a
    // failing merge fails the parent space, or the test at the top level.
    if (status != StatusYield) noteStatus(status);
  });
}

// The parent is asked first, because a space made in a failed parent has no term to inspect. A
// merged space counts as alive although its board may be gone; without a merge, a missing board
// means failure.
bool TestSpace::isFailed() const {
  if (parent_ && parent_->isFailed()) return true;
  const SpaceConst* space = qx_as<SpaceConst>(qx_deref(space_));
  return !space->merged && (!space->spaceBoard || space->spaceBoard->has(BoardFlag::Failed));
}

// Needs a space that still has its board, so check isFailed first.
TermWord TestSpace::root() const {
  return qx_as<SpaceConst>(qx_deref(space_))->spaceBoard->spaceActor()->rootVariable;
}

// The text is taken in the same action as the question, so it shows the status at that moment and
// does not wait for a later one. It stays empty if the parent has failed.
std::string TestSpace::status() const {
  std::string text;
  runInParent([&] {
    const TermWord status = qx_makeVariable();
    callBuiltin("Space.askUnsafe", {space_, status});
    text = textOf(status);
  });
  return text;
}
