// Depth-first search through real spaces: each node is cloned, and its two branches are injected.
//
//   const auto solutions = solve([] {
//     const std::vector<TermWord> xs = newFdVars(3, 1, 3);
//     post("FDP.distinct", {qx_makeList(xs)});
//     return qx_makeList(xs);
//   });
#pragma once

#include <climits>

#include "tests/support/constraints/store.h"

struct SearchOptions {
  enum Order {
    FirstFail,  // The smallest domain, and its smallest value first. Sets come last, from left to right.
    Naive,      // The leftmost variable.
    Random,     // Any variable, split in any way.
  };

  Order order = FirstFail;
  unsigned seed = 0;
  bool collectsAtEveryNode = false;
  int limit = INT_MAX;  // Of the solutions.

  // It runs once on every path: after this many choices, or else at the path's end.
  TestSpace::Step interlude = nullptr;
  int interludeDepth = 0;
};

// The script answers a vector of the integer and set variables to label. Each solution is the vector of their
// values.
std::vector<Value> solve(const std::function<TermWord()>& script, const SearchOptions& options = {});

// The same for a procedure of the language, which binds its one argument to that vector.
std::vector<Value> solve(TermWord scriptProcedure, const SearchOptions& options = {});
