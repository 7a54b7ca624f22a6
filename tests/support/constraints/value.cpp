/*
 * Carries arguments and solutions between engine terms and plain C++ values, and computes on those
 * values. A test can build a term with variables in it, substitute a solution for them, and
 * evaluate the relation in ordinary 64-bit arithmetic. Nested vectors are handled by recursion.
 */
#include "tests/support/constraints/value.h"

#include <ostream>

#include "constraints/fset_value.h"
#include "constraints/vectors.h"
#include "terms/list.h"
#include "terms/number.h"
#include "tests/support/constraints/store.h"

// The order of the tests matters: nil is a literal too, but must become an empty list and not an
// atom. Whatever is no integer, atom or set is read as a vector, so tuples and records also come
// back as List. Integers beyond 64 bits are clamped.
Value Value::of(TermWord term) {
  term = qx_deref(term);
  if (qx_isInt(term)) return {Integer, qx_clampInt(term, INT64_MIN, INT64_MAX)};
  if (qx_isLiteral(term) && term != atoms::nil) return {.kind = Atom, .atom = qx_literalPrintName(term)};
  Value value{qx_isFSetValue(term) ? Set : List};
  if (value.kind == Set) {
    const FiniteDomain members = qx_fsetValue(term).toDomain();
    for (const int member : members) value.set.insert(member);
  } else {
    for (const TermWord element : VectorElements(term)) value.items.push_back(of(element));
  }
  return value;
}

TermWord Value::toTerm(TermWord variables) const {
  std::vector<TermWord> terms;
  std::vector<Field> fields;
  for (const Value& item : items) {
    terms.push_back(item.toTerm(variables));
    // The feature comes from the number of fields so far, so the first item gets t00.
    fields.push_back({qx_atomFromString(featureName(fields.size())), terms.back()});
  }
  switch (kind) {
    case Integer: return qx_intFromLong(number);
    case Atom: return qx_atomFromString(atom);
    // A Set becomes a set value, whereas a Description stays the plain list of its members.
    case Set: return makeFSetValueTerm(describe(set));
    case Description: return describe(set);
    case List: return qx_makeList(terms);
    case Tuple: return qx_makeTuple(atoms::hash, terms);
    case Record: return qx_makeRecord(atoms::record, fields);
    case Variable: return elementsOf(variables).at(number);
  }
  return 0;
}

// Replaces variables at any depth: [1 [X0 X1]] with the values 5 and 7 gives [1 [5 7]]. A number
// outside the vector throws.
Value Value::substitute(const std::vector<Value>& variables) const {
  if (kind == Variable) return variables.at(number);
  Value result = *this;
  for (Value& item : result.items) item = item.substitute(variables);
  return result;
}

std::string Value::toString() const {
  if (kind == Integer || kind == Variable) return (kind == Variable ? "X" : "") + std::to_string(number);
  if (kind == Atom) return atom;
  std::string text;
  for (const int member : set) text += ' ' + std::to_string(member);
  for (const Value& item : items) text += ' ' + item.toString();
  // Every member was added with a space before it, so the first one goes. On an empty text this
  // does nothing, which leaves {} or [].
  text.erase(0, 1);
  return kind == Set || kind == Description ? '{' + text + '}' : '[' + text + ']';
}

void PrintTo(const Value& value, std::ostream* stream) { *stream << value.toString(); }

// Padding to two digits makes the names sort like their indices up to 99: t09 comes before t10.
std::string featureName(int index) { return (index < 10 ? "t0" : "t") + std::to_string(index); }

// Equal numbers satisfy only the three relations that include equality. For 3 and 5 the answer is
// true for \=:, <: and =<:. An unknown name gives false.
bool holds(int64_t left, const Value& relation, int64_t right) {
  const std::string& name = relation.atom;
  if (left == right) return name == "=:" || name == "=<:" || name == ">=:";
  return name == "\\=:" || (left < right ? name == "<:" || name == "=<:" : name == ">:" || name == ">=:");
}

int64_t sum(const Value& vector) {
  int64_t total = 0;
  for (const Value& item : vector) total += item;
  return total;
}

// An empty vector gives 1, so it leaves a term of dot at its bare coefficient.
int64_t product(const Value& vector) {
  int64_t total = 1;
  for (const Value& item : vector) total *= item;
  return total;
}

// Coefficients [2 3] with the vector [4 [5 6]] give 2*4 + 3*30 = 98. There must be a coefficient
// for each element, or the index throws.
int64_t dot(const Value& coefficients, const Value& vector) {
  int64_t total = 0;
  for (int index = 0; index < vector.size(); ++index) {
    const Value& item = vector[index];
    total += coefficients[index] * (item.kind == Value::Integer ? item.number : product(item));
  }
  return total;
}
