// Propagators against brute force. A row names a builtin, the shapes of its arguments and its meaning:
//
//   using namespace shape;
//   checkAgainstBruteForce({
//       {"FDP.plus", {var(0, 5), var(0, 5), var(0, 9)}, QX_WHERE(v[0] + v[1] == v[2])},
//       {"FDP.sumC", {each(integer(-3, 3)), each(var(0, 4)), relation(), var(0, 9)},
//        QX_WHERE(holds(dot(v[0], v[1]), v[2], v[3]))},
//       {"FDP.minimum", {named("X", {0, 5}), named("Y", {0, 5}), 3}, QX_WHERE(std::min<int>(v[0], v[1]) ==
//       v[2])},
//   });
//
// Each round draws an instance with holes, determined arguments and repeated variables, and enumerates it.
// Then:
// - a search in random order, through cloned spaces, must find exactly those solutions. In some rounds two
// variables
//   are unified on the way, and in some the heap is collected at every node;
// - posted on variables of an enclosing space, the constraint must leave them alone, and must accept a sample
// of
//   assignments exactly if they are solutions, whichever of the two spaces makes them.
#pragma once

#include <functional>
#include <map>
#include <random>

#include "tests/support/constraints/value.h"

// The variables of one round.
struct Instance {
  struct Variable {
    bool isSet;
    IntSet possible;    // The domain, or the possible members.
    IntSet known = {};  // The rest is for sets.
    int minCard = 0;
    int maxCard = 1000;
  };

  int between(int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); }
  bool oneIn(int n) { return between(1, n) == 1; }
  IntSet someOf(const IntSet& candidates, int percent);
  Value add(const Variable& variable);

  std::mt19937 random;
  bool repeatsVariables;
  int length = 0;  // Of the vectors that have none of their own.
  std::vector<Variable> variables = {};
  std::map<std::string, Value> names = {};
};

// A way to draw an argument. An integer and a text stand for that integer and that atom.
struct Shape {
  explicit Shape(std::function<Value(Instance&)> draw) : draw(std::move(draw)) {}
  Shape(int number);
  Shape(const char* atom);

  std::function<Value(Instance&)> draw;
};

namespace shape {

Shape var(int low, int high);  // Some of these values.
Shape var(const IntSet& values);
inline Shape boolean() { return var(0, 1); }
Shape setVar(const IntSet& universe = {0, 1, 2, 63, 64});  // Some bounds and cardinalities within it.

// Exactly this variable. A name that has been used before needs no more arguments.
Shape named(const char* name, const IntSet& domain = {});
Shape namedSet(const char* name, const IntSet& known = {}, const IntSet& possible = {}, int minCard = 0,
               int maxCard = 1000);

Shape integer(int low, int high);
Shape relation();
Shape oneOf(std::vector<Shape> shapes);
Shape setValue(const IntSet& members);
Shape someSetValue(const IntSet& universe = {0, 1, 2, 63, 64});
Shape description(int low, int high);  // The predicate finds the values in `set`.

Shape list(std::vector<Shape> elements);
Shape each(const Shape& element);  // A list, tuple or record of the instance's length.
Shape each(const Shape& element, int minLength, int maxLength);
Shape record(const Shape& field);  // A record of the instance's length,
Shape features();                  // and the list of its features.

}  // namespace shape

#define QX_WHERE(...) []([[maybe_unused]] const Value& v) -> bool { return __VA_ARGS__; }

struct OracleOptions {
  int rounds = 40;
  int minLength = 0;
  int maxLength = 4;
  bool repeatsVariables = true;  // Also whether variables are unified later.

  // Without repeated variables, posting must leave exactly the values that occur in solutions.
  bool isDomainConsistent = false;

  // Posts the constraint, if that takes more than one call of the builtin.
  std::function<void(const std::vector<TermWord>& arguments)> post = nullptr;
};

struct OracleRow {
  const char* builtin;
  std::vector<Shape> arguments;
  std::function<bool(const Value& arguments)> isSolution;
  OracleOptions options = {};
};

// For tests of MachineTest. Each row stops at its first wrong round, and reports the instance.
void checkAgainstBruteForce(const std::vector<OracleRow>& rows);
