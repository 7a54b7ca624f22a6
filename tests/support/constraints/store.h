// Making variables and posting constraints from C++, at the top level or in real spaces.
#pragma once

#include <functional>
#include <vector>

#include "terms/roots.h"
#include "tests/support/constraints/value.h"
#include "tests/support/machine/term_text.h"

// Calls a builtin such as "FDB.getMin" in the current board, and stores its output if it has one.
BuiltinStatus callBuiltin(const std::string& name, std::vector<TermWord> inputs, TermWord* output = nullptr);

// For the steps of a TestSpace, where a failure skips the remaining calls and fails the space. At the top
// level it fails the test, as any other status but StatusProceed does anywhere.
void post(const std::string& name, const std::vector<TermWord>& arguments);
void post(BuiltinFunction builtin, std::vector<TermWord> arguments);
void postEqual(TermWord a, TermWord b);

TermWord newFdVar(int low, int high);
TermWord newFdVar(const IntSet& domain);
std::vector<TermWord> newFdVars(int count, int low, int high);
TermWord newSetVar(const IntSet& known, const IntSet& possible, int minCard = 0, int maxCard = 1000);

// For stories: tells domains given as names and descriptions in turn, such as "X 0#9 Y [1 3]", and answers
// the list of the variables.
TermWord tellDomains(std::string_view domains, NamedTerms& names);
// Posts a call such as "sum [X Y] '=:' Z", whose first word names a builtin of the module.
void postCall(const std::string& module, std::string_view call, NamedTerms& names);

TermWord describe(const IntSet& values);  // As a list.
std::vector<TermWord> elementsOf(TermWord vector);
std::vector<Root> rootedElementsOf(TermWord vector);  // For elements that are kept across runs.
std::string textOf(TermWord term);                    // In full, such as [_{1#5} 3].

// A space that is driven through the module Space and the scheduler. Each operation runs the machine until it
// is idle, so any term that is kept across one needs a Root.
class TestSpace {
 public:
  // It runs in a thread of the space, and is given the space's root variable.
  using Step = std::function<void(TermWord root)>;

  // The script's result becomes the root. A space without a parent lies in the top level.
  explicit TestSpace(const std::function<TermWord()>& script, TestSpace* parent = nullptr);

  // A space of the top level whose script is a procedure of the language.
  static TestSpace ofProcedure(TermWord script);

  // Does nothing in a failed space. Answers whether the space is alive afterwards.
  bool run(const Step& step);

  TestSpace clone() const;  // Of a stable space.
  void mergeIntoParent();

  bool isFailed() const;

  // Seen from outside, so without what the space has told to variables of enclosing ones.
  TermWord root() const;

  // Such as succeeded(entailed).
  std::string status() const;

 private:
  TestSpace(TermWord space, TestSpace* parent) : space_(space), parent_(parent) {}

  void runInParent(const std::function<void()>& action) const;

  Root space_;
  TestSpace* parent_;
};
