// Tilings of a board by dominoes: each cell is covered by exactly one of the dominoes that are laid.
#pragma once

#include "constraints/fset_value.h"
#include "terms/list.h"
#include "tests/support/constraints/store.h"

// Answers the list of 0/1 variables that say which dominoes are laid.
inline TermWord postDominoTilings(int rows, int columns) {
  const auto domino = [](int cell, int other) { return makeFSetValueTerm(describe({cell, other})); };
  std::vector<TermWord> dominoes;
  for (int cell = 0; cell < rows * columns; ++cell) {
    if (cell % columns + 1 < columns) dominoes.push_back(domino(cell, cell + 1));
    if (cell / columns + 1 < rows) dominoes.push_back(domino(cell, cell + columns));
  }
  const TermWord isLaid = qx_makeList(newFdVars(dominoes.size(), 0, 1));
  post("FSP.partitionReified", {qx_makeList(dominoes), qx_makeFSetValue({0, rows * columns - 1}), isLaid});
  return isLaid;
}
