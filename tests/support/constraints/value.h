// Arguments and solutions as plain C++ values, for predicates to compute with and tests to compare.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "include/qx_types.h"

using IntSet = std::set<int>;

struct Value {
  enum Kind {
    Integer,
    Atom,
    Set,
    Description,  // A set that is passed as the description of a domain.
    List,
    Tuple,
    Record,    // Its features are t00, t01 and so on.
    Variable,  // Its number says which.
  };

  // Of a determined term.
  static Value of(TermWord term);

  // The variables are taken from the vector.
  TermWord toTerm(TermWord variables) const;
  Value substitute(const std::vector<Value>& variables) const;

  // Such as [1 {2 3} X0].
  std::string toString() const;

  // An integer reads as a number, and a vector as a container.
  operator int64_t() const { return number; }
  const Value& operator[](int index) const { return items.at(index); }
  int size() const { return static_cast<int>(items.size()); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }

  Kind kind = Integer;
  int64_t number = 0;
  std::string atom = {};
  IntSet set = {};
  std::vector<Value> items = {};
};

void PrintTo(const Value& value, std::ostream* stream);

// The feature of a record's field.
std::string featureName(int index);

// For predicates. The relation is one of the atoms =: \=: <: =<: >: and >=:.
bool holds(int64_t left, const Value& relation, int64_t right);
int64_t sum(const Value& vector);
int64_t product(const Value& vector);
int64_t dot(const Value& coefficients,
            const Value& vector);  // An element that is a vector counts as its product.
