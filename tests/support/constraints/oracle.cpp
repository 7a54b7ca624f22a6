/*
 * Compares a builtin with plain enumeration. For each seed a Round draws an instance, lists its
 * assignments and keeps those that the row's predicate accepts; check() then sets them against a
 * random search, against the domains left after posting if the row asks for that, and against
 * sampled assignments told through a subspace. All random choices come from the instance's one
 * generator, so adding or reordering a draw changes what a seed stands for. Each check returns an
 * empty text if nothing is wrong, and the first fault ends the round and its row.
 */
#include "tests/support/constraints/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "constraints/fd_variable.h"
#include "terms/list.h"
#include "tests/support/constraints/search.h"

namespace {

constexpr size_t MaxAssignments = 3000;
constexpr size_t MaxCollectedAssignments = 300;
constexpr int Samples = 6;

using Assignment = std::vector<Value>;

// A set starts from its known members, and each further possible element doubles the list. Known
// {1} and possible {1, 2, 3} give {1}, {1, 2}, {1, 3} and {1, 2, 3}; cardinality bounds of 2 and 2
// then leave the middle two.
std::vector<Value> valuesOf(const Instance::Variable& variable) {
  std::vector<Value> values;
  if (!variable.isSet) {
    for (const int value : variable.possible) values.push_back({Value::Integer, value});
    return values;
  }
  values.push_back({.kind = Value::Set, .set = variable.known});
  for (const int element : variable.possible) {
    if (variable.known.contains(element)) continue;
    // The loop walks a copy, because push_back on the vector being walked would invalidate its
    // iterators.
    for (Value value : std::vector(values)) {
      value.set.insert(element);
      values.push_back(value);
    }
  }
  std::erase_if(values, [&](const Value& value) {
    return std::ssize(value.set) < variable.minCard || std::ssize(value.set) > variable.maxCard;
  });
  return values;
}

std::string listText(const Assignment& assignment) {
  return Value{.kind = Value::List, .items = assignment}.toString();
}

// An instance of a row, with all its assignments.
class Round {
 public:
  Round(const OracleRow& row, unsigned seed)
      : row_(row), instance_{std::mt19937(seed), row.options.repeatsVariables} {
    // An instance that is too large is thrown away. The generator has moved on by then, so the
    // next attempt draws another one.
    for (int attempt = 0; !draw(); ++attempt) {
      if (attempt == 1000) throw std::logic_error("The instances are too large to enumerate");
    }
    for (const Assignment& assignment : assignments_) {
      if (isSolution(assignment)) solutions_.push_back(assignment);
    }
  }

  // What is wrong, or the empty text.
  std::string check() {
    std::string fault = checkSearch();
    if (fault.empty() && row_.options.isDomainConsistent) fault = checkSupport();
    for (int sample = 0; sample < Samples && fault.empty(); ++sample) {
      // Even samples come from the solutions, if there are any, and odd ones from all assignments,
      // so that both accepting and rejecting are tried.
      const std::vector<Assignment>& pool =
          sample % 2 == 0 && !solutions_.empty() ? solutions_ : assignments_;
      fault = checkInSubspace(pool[instance_.random() % pool.size()]);
    }
    return fault.empty() ? ""
                         : arguments_.toString() + " with X0... in " + textOf(makeVariables()) + ": " + fault;
  }

 private:
  bool draw() {
    instance_.variables.clear();
    instance_.names.clear();
    instance_.length = instance_.between(row_.options.minLength, row_.options.maxLength);
    arguments_ = shape::list(row_.arguments).draw(instance_);

    std::vector<std::vector<Value>> choices;
    size_t count = 1;
    for (const Instance::Variable& variable : instance_.variables) {
      // The product is tested after every factor, before any assignment is built. Without
      // variables it stays 1, which gives one empty assignment, so constraints on constants alone
      // are checked too.
      if ((count *= choices.emplace_back(valuesOf(variable)).size()) > MaxAssignments) return false;
    }
    assignments_.assign(count, {});
    for (size_t number = 0; number < count; ++number) {
      size_t rest = number;
      for (const std::vector<Value>& values : choices) {
        // Reads the number in mixed radix, first variable fastest: exchange hands out the old rest
        // and stores the quotient. With 3 and 2 choices, number 4 picks index 4 % 3 = 1 and then 1
        // % 2 = 1.
        assignments_[number].push_back(values[std::exchange(rest, rest / values.size()) % values.size()]);
      }
    }
    return true;
  }

  bool isSolution(const Assignment& assignment) const {
    return row_.isSolution(arguments_.substitute(assignment));
  }

  TermWord makeVariables() const {
    ListBuilder list;
    for (const Instance::Variable& v : instance_.variables) {
      list.add(v.isSet ? newSetVar(v.known, v.possible, v.minCard, v.maxCard) : newFdVar(v.possible));
    }
    return list.finish();
  }

  // Returning the variables makes them the root of the space, so that an index into the root's
  // elements is also an index into instance_.variables.
  TermWord postOn(TermWord variables) const {
    const std::vector<TermWord> arguments = elementsOf(arguments_.toTerm(variables));
    row_.options.post ? row_.options.post(arguments) : post(row_.builtin, arguments);
    return variables;
  }

  int anyVariable() { return instance_.between(0, static_cast<int>(instance_.variables.size()) - 1); }

  std::string checkSearch() {
    SearchOptions options{SearchOptions::Random, static_cast<unsigned>(instance_.random()),
                          assignments_.size() <= MaxCollectedAssignments && instance_.oneIn(4)};
    std::vector<Assignment> expected = solutions_;
    std::string context;
    if (row_.options.repeatsVariables && !instance_.variables.empty() && instance_.oneIn(2)) {
      // Both may be the same variable; the unification then changes nothing and all solutions stay
      // expected.
      const int a = anyVariable();
      const int b = anyVariable();
      if (instance_.variables[a].isSet == instance_.variables[b].isSet) {
        options.interlude = [=](TermWord root) { postEqual(elementsOf(root)[a], elementsOf(root)[b]); };
        options.interludeDepth = instance_.between(0, 2);
        std::erase_if(expected,
                      [=](const Assignment& values) { return values[a].toString() != values[b].toString(); });
        context = " after X" + std::to_string(a) + " = X" + std::to_string(b);
      }
    }

    // A multiset, because a solution found twice is a fault as well: extract takes out one copy,
    // and the other is reported as accepted.
    std::multiset<std::string> found;
    for (const Value& solution : solve([this] { return postOn(makeVariables()); }, options))
      found.insert(solution.toString());
    for (const Assignment& solution : expected) {
      if (!found.extract(listText(solution))) return "lost " + listText(solution) + context;
    }
    return found.empty() ? "" : "accepted " + *found.begin() + context;
  }

  static int countOccurrences(const Value& value) {
    int count = value.kind == Value::Variable;
    for (const Value& item : value) count += countOccurrences(item);
    return count;
  }

  std::string checkSupport() const {
    // A variable that occurs more than once makes the count larger than the number of variables,
    // and the check does not apply.
    if (countOccurrences(arguments_) != std::ssize(instance_.variables)) return "";
    const TestSpace space([this] { return postOn(makeVariables()); });
    if (solutions_.empty()) return space.isFailed() ? "" : "did not fail at once";
    const std::vector<TermWord> variables = elementsOf(space.root());
    for (size_t index = 0; index < variables.size(); ++index) {
      std::set<int64_t> supported;
      for (const Assignment& solution : solutions_) supported.insert(solution[index].number);
      // Variables without a finite domain are passed over. For the others only sizes are compared:
      // if the solutions use just 1 and 2, a domain of three values is a fault.
      const FiniteDomain* domain = fdDomainOf(qx_deref(variables[index]));
      if (domain && domain->size() != std::ssize(supported)) return "left " + textOf(space.root());
    }
    return "";
  }

  // Tells part of what the assignment says about a variable.
  void narrowTowards(const Assignment& assignment, int index, TermWord variable) {
    // The assigned value is always added to the random part, so the narrowing never rules the
    // assignment out. For domain {0, 1, 3, 4}, value 3 and a draw of {1, 4}, it tells {1, 3, 4}.
    const Value& value = assignment[index];
    IntSet possible = instance_.someOf(instance_.variables[index].possible, 60);
    if (value.kind == Value::Set) {
      possible.insert(value.set.begin(), value.set.end());
      post("FSB.set", {describe(instance_.someOf(value.set, 40)), describe(possible), variable});
    } else {
      possible.insert(static_cast<int>(value.number));
      post("FDB.tellConstraint", {describe(possible), variable});
    }
  }

  // A space that waits for outer variables is never stable, so its non-monotonic propagators run only after
  // the merge.
  std::string checkInSubspace(const Assignment& assignment) {
    TestSpace outer([this] { return makeVariables(); });
    std::string outside = textOf(outer.root());
    TestSpace inner([&] { return postOn(outer.root()); }, &outer);

    // Each variable is named twice: to be narrowed, and to be bound.
    std::vector<int> steps(2 * assignment.size());
    // Three variables give 0 0 1 1 2 2 before the shuffle. The first time an index turns up it
    // narrows, the second time it binds.
    for (size_t step = 0; step < steps.size(); ++step) steps[step] = static_cast<int>(step / 2);
    std::ranges::shuffle(steps, instance_.random);
    std::set<int> narrowed;
    for (const int index : steps) {
      if (textOf(outer.root()) != outside) break;
      const bool isOuter = instance_.oneIn(3);
      (isOuter ? outer : inner).run([&](TermWord root) {
        const TermWord variable = elementsOf(root)[index];
        if (narrowed.insert(index).second) return narrowTowards(assignment, index, variable);
        postEqual(variable, assignment[index].toTerm(root));
      });
      // Only a step made in the outer space renews this text. Any other difference must have come
      // from the subspace and is reported.
      if (isOuter) outside = textOf(outer.root());
    }
    if (textOf(outer.root()) != outside)
      return "a subspace changed " + outside + " to " + textOf(outer.root());

    inner.mergeIntoParent();
    // By now every variable has been bound to its assigned value, so the outer space must have
    // failed exactly if the assignment is no solution.
    if (outer.isFailed() != isSolution(assignment)) return "";
    return (outer.isFailed() ? "a subspace lost " : "a subspace accepted ") + listText(assignment);
  }

  const OracleRow& row_;
  Instance instance_;
  Value arguments_;
  std::vector<Assignment> assignments_;
  std::vector<Assignment> solutions_;
};

}  // namespace

void checkAgainstBruteForce(const std::vector<OracleRow>& rows) {
  for (const OracleRow& row : rows) {
    // The round's number is its seed, so a reported round can be drawn again.
    for (int seed = 0; seed < row.options.rounds; ++seed) {
      SCOPED_TRACE(std::string(row.builtin) + ", round " + std::to_string(seed));
      const std::string fault = Round(row, seed).check();
      if (fault.empty()) continue;
      ADD_FAILURE() << row.builtin << ' ' << fault;
      break;
    }
  }
}
