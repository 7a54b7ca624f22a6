/*
 * Enumerates the solutions of a script by depth-first search over cloned spaces. A script or
 * procedure is turned into a space, and at each node the search picks an undetermined variable and
 * a range of its values, tells the range in one branch and its complement in the other. Failed
 * nodes are dropped, and a node with nothing left to choose is recorded as a solution. One
 * generator serves the whole tree, so the order of the visits is part of what a seed reproduces.
 */
#include "tests/support/constraints/search.h"

#include <optional>
#include <random>

#include "constraints/fd_variable.h"
#include "constraints/vectors.h"
#include "gc/collector.h"

namespace {

// One branch keeps the values in the interval and the other removes them. For a set, one branch puts the
// interval's one element in and the other keeps it out.
struct Choice {
  void tell(TermWord root, bool isFirstBranch) const {
    const TermWord variable = elementsOf(root)[index];
    const TermWord range = qx_makeHashPair(qx_makeSmallInt(values.left), qx_makeSmallInt(values.right));
    const auto complement = [](TermWord description) { return qx_makeTuple(atoms::compl_, {description}); };
    if (fdDomainOf(qx_deref(variable))) {
      post("FDB.tellConstraint", {isFirstBranch ? range : complement(range), variable});
    } else {
      // The two descriptions bound the set from below and above. For element 3 the first branch
      // tells 3#3 and compl(nil), which forbids nothing; the second tells nil and compl(3#3).
      post("FSB.set",
           {isFirstBranch ? range : atoms::nil, complement(isFirstBranch ? atoms::nil : range), variable});
    }
  }

  size_t index;
  Interval values;
};

// The values that a variable has not decided on.
FiniteDomain openValues(TermWord variable) {
  if (const FiniteDomain* domain = fdDomainOf(qx_deref(variable))) return domain->copy();
  if (!qx_varObjectOfKind(qx_deref(variable), VarKindFs))
    throw std::logic_error("Cannot label " + textOf(variable));
  const TermWord unknown = qx_makeVariable();
  post("FSB.getUnknown", {variable, unknown});
  return FiniteDomain::fromDescription(unknown);
}

class Search {
 public:
  explicit Search(const SearchOptions& options) : options_(options), random_(options.seed) {}

  void explore(TestSpace space, int depth, bool interludeIsDue) {
    if (options_.collectsAtEveryNode) qx_garbageCollect();
    heapCheck();  // No timer does that here.
    if (space.isFailed() || std::ssize(solutions) >= options_.limit) return;
    const std::optional<Choice> choice = choose(elementsOf(space.root()));
    // A path that ends before the chosen depth still gets its interlude here. The same space is
    // then explored again, since the step may have made it fail or determined more variables.
    if (interludeIsDue && (!choice || depth == options_.interludeDepth)) {
      space.run(options_.interlude);
      return explore(space, depth, false);
    }
    if (!choice) return solutions.push_back(Value::of(space.root()));

    // The clone is taken before either branch is told anything.
    TestSpace branches[] = {space.clone(), space};
    for (TestSpace& branch : branches) {
      branch.run([&](TermWord root) { choice->tell(root, &branch == branches); });
      explore(branch, depth + 1, interludeIsDue);
    }
  }

  std::vector<Value> solutions;

 private:
  std::optional<Choice> choose(const std::vector<TermWord>& variables) {
    std::optional<size_t> best;
    int64_t bestRank = INT64_MAX;
    for (size_t index = 0; index < variables.size(); ++index) {
      if (!qx_isRef(variables[index])) continue;
      // The strict comparison lets the leftmost variable win a tie, which is all that the naive
      // order needs, as its ranks are all 0.
      if (const int64_t rank = rankOf(variables[index]); rank < bestRank)
        std::tie(best, bestRank) = std::pair(index, rank);
    }
    if (!best) return std::nullopt;

    const FiniteDomain open = openValues(variables[*best]);
    if (options_.order != SearchOptions::Random) return Choice{*best, {open.min(), open.min()}};
    // An offset that hits a hole moves up to the next value. In {1, 4, 6} an offset of 2 asks for
    // the value after 1 + 2 - 1 = 2 and gets 4.
    const int value = open.getNextLarger(open.min() + static_cast<int>(random_() % (open.width() + 1)) - 1);
    // A split at the maximum would leave the other branch without values.
    const bool splits = fdDomainOf(qx_deref(variables[*best])) && value < open.max() && random_() % 2 == 0;
    return Choice{*best, {splits ? open.min() : value, value}};
  }

  int64_t rankOf(TermWord variable) {
    if (options_.order != SearchOptions::FirstFail)
      return options_.order == SearchOptions::Random ? random_() : 0;
    const FiniteDomain* domain = fdDomainOf(qx_deref(variable));
    // Ranks a set behind the domains, yet below the INT64_MAX that choose starts from.
    return domain ? domain->size() : INT_MAX;
  }

  // Only a reference, so the options must outlive the search.
  const SearchOptions& options_;
  std::mt19937 random_;
};

}  // namespace

namespace {

std::vector<Value> solveFrom(TestSpace space, const SearchOptions& options) {
  Search search(options);
  search.explore(std::move(space), 0, options.interlude != nullptr);
  return std::move(search.solutions);
}

}  // namespace

std::vector<Value> solve(const std::function<TermWord()>& script, const SearchOptions& options) {
  return solveFrom(TestSpace(script), options);
}

std::vector<Value> solve(TermWord scriptProcedure, const SearchOptions& options) {
  return solveFrom(TestSpace::ofProcedure(scriptProcedure), options);
}
