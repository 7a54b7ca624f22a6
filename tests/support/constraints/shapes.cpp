/*
 * Builds the shapes from which the arguments of a constraint are drawn. A shape is a closure over
 * its parameters; it takes its random choices from the instance, stores new variables there and
 * returns just their index. The same shape can therefore serve many rounds, while variables and
 * names belong to one instance. The order of drawing fixes both the numbers of the variables and
 * the random sequence.
 */
#include <algorithm>

#include "tests/support/constraints/oracle.h"

namespace {

IntSet range(int low, int high) {
  IntSet values;
  for (int value = low; value <= high; ++value) values.insert(value);
  return values;
}

Shape constant(const Value& value) {
  return Shape([value](Instance&) { return value; });
}

Value drawVector(Instance& instance, Value::Kind kind, const Shape& element, int length) {
  Value vector{kind};
  while (vector.size() < length) vector.items.push_back(element.draw(instance));
  return vector;
}

Value::Kind anyVectorKind(Instance& instance) {
  // Half of the vectors are lists, a quarter tuples and a quarter records.
  return instance.oneIn(2) ? Value::List : instance.oneIn(2) ? Value::Tuple : Value::Record;
}

// Now and then an earlier variable that fits is taken in place of the new one.
Value addOrRepeat(Instance& instance, const Instance::Variable& variable, const IntSet& universe) {
  if (instance.repeatsVariables && !instance.variables.empty() && instance.oneIn(3)) {
    const int index = instance.between(0, static_cast<int>(instance.variables.size()) - 1);
    const Instance::Variable& earlier = instance.variables[index];
    // The earlier variable must lie within this shape's universe, or the argument could take
    // values that the row did not allow. A shape over 0 to 5 may reuse {1, 3} but not {4, 7}; if
    // it doesn't fit, a new variable is added.
    if (earlier.isSet == variable.isSet && std::ranges::includes(universe, earlier.possible)) {
      return {Value::Variable, index};
    }
  }
  return instance.add(variable);
}

Shape namedVariable(const char* name, const Instance::Variable& variable) {
  return Shape([=](Instance& instance) {
    // The first use of a name settles its variable, and whatever domain a later use gives is
    // ignored.
    if (!instance.names.contains(name)) instance.names[name] = instance.add(variable);
    return instance.names[name];
  });
}

}  // namespace

IntSet Instance::someOf(const IntSet& candidates, int percent) {
  IntSet chosen;
  for (const int candidate : candidates) {
    // Each candidate costs one random number. 0 percent chooses none and 100 percent chooses all.
    if (between(1, 100) <= percent) chosen.insert(candidate);
  }
  return chosen;
}

Value Instance::add(const Variable& variable) {
  variables.push_back(variable);
  return {Value::Variable, std::ssize(variables) - 1};
}

Shape::Shape(int number) : Shape(constant({Value::Integer, number})) {}
Shape::Shape(const char* atom) : Shape(constant({.kind = Value::Atom, .atom = atom})) {}

namespace shape {

Shape var(int low, int high) { return var(range(low, high)); }

Shape var(const IntSet& values) {
  return Shape([values](Instance& instance) {
    // The density is itself drawn, from a bare 0 up to the full range, with 80 twice as likely as
    // the others.
    IntSet domain = instance.someOf(values, std::array{0, 40, 60, 80, 80, 100}[instance.between(0, 5)]);
    // One value is always put in, so even a density of 0 leaves a domain that is not empty.
    // `values` needs at least one member for this.
    domain.insert(*std::next(values.begin(), instance.between(0, static_cast<int>(values.size()) - 1)));
    return addOrRepeat(instance, {false, domain}, values);
  });
}

Shape setVar(const IntSet& universe) {
  return Shape([universe](Instance& instance) {
    Instance::Variable variable{true, instance.someOf(universe, instance.oneIn(2) ? 60 : 90)};
    // Drawn from the possible members, so the lower bound lies within the upper one. One time in
    // eight they are equal and the set is determined.
    variable.known = instance.someOf(variable.possible, instance.oneIn(8) ? 100 : 15);
    if (instance.oneIn(2)) {
      // Keeps known size <= minCard <= maxCard <= possible size, so at least one set fits. With 1
      // known and 4 possible members, a minimum of 3 leaves 3 or 4 as the maximum.
      variable.minCard = instance.between(variable.known.size(), variable.possible.size());
      variable.maxCard = instance.between(variable.minCard, variable.possible.size());
      // Comes after maxCard has been drawn from the old minimum; lowering the minimum only admits
      // more sets.
      if (instance.oneIn(2)) variable.minCard = 0;
    }
    return addOrRepeat(instance, variable, universe);
  });
}

Shape named(const char* name, const IntSet& domain) { return namedVariable(name, {false, domain}); }

Shape namedSet(const char* name, const IntSet& known, const IntSet& possible, int minCard, int maxCard) {
  return namedVariable(name, {true, possible, known, minCard, maxCard});
}

Shape integer(int low, int high) {
  return Shape([=](Instance& instance) { return Value{Value::Integer, instance.between(low, high)}; });
}

Shape relation() { return oneOf({"=:", "\\=:", "<:", "=<:", ">:", ">=:"}); }

Shape oneOf(std::vector<Shape> shapes) {
  // Only the chosen shape is drawn, so the others add no variables to the instance.
  return Shape([shapes](Instance& instance) {
    return shapes[instance.between(0, static_cast<int>(shapes.size()) - 1)].draw(instance);
  });
}

Shape setValue(const IntSet& members) { return constant({.kind = Value::Set, .set = members}); }

Shape someSetValue(const IntSet& universe) {
  return Shape([universe](Instance& instance) {
    return Value{.kind = Value::Set, .set = instance.someOf(universe, 50)};
  });
}

Shape description(int low, int high) {
  return Shape([=](Instance& instance) {
    return Value{.kind = Value::Description, .set = instance.someOf(range(low, high), 50)};
  });
}

Shape list(std::vector<Shape> elements) {
  return Shape([elements](Instance& instance) {
    Value vector{Value::List};
    // Drawing from left to right numbers new variables in the order of the arguments.
    for (const Shape& element : elements) vector.items.push_back(element.draw(instance));
    return vector;
  });
}

Shape each(const Shape& element) {
  return Shape([=](Instance& instance) {
    // The length belongs to the instance, so several such arguments in a row, like coefficients
    // and their variables, come out equally long.
    return drawVector(instance, anyVectorKind(instance), element, instance.length);
  });
}

Shape each(const Shape& element, int minLength, int maxLength) {
  return Shape([=](Instance& instance) {
    // Drawn anew for each argument, so it need not match the length of any other vector.
    const int length = instance.between(minLength, maxLength);
    return drawVector(instance, anyVectorKind(instance), element, length);
  });
}

Shape record(const Shape& field) {
  return Shape(
      [=](Instance& instance) { return drawVector(instance, Value::Record, field, instance.length); });
}

Shape features() {
  return Shape([](Instance& instance) {
    Value names{Value::List};
    // The size before each addition is the next number, so a length of 3 asks for the names of 0,
    // 1 and 2.
    while (names.size() < instance.length)
      names.items.push_back({.kind = Value::Atom, .atom = featureName(names.size())});
    return names;
  });
}

}  // namespace shape
