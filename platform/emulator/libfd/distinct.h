// What the all-different propagators share: each run first takes the values of the determined variables out
// of the others' domains, and then forgets the determined variables.
#pragma once

#include "libfd/shapes.h"

// Fails when a variable occurs twice, when two determined variables have one value, or when a domain
// empties. A variable determined on the way gives up its value too, so the views end at the fixpoint.
bool eliminateDeterminedValues(std::span<const TermWord> terms, const FdViews& views);

// Keeps, in order, the elements whose view is still undetermined, in each of the arrays that run parallel to
// the views.
void keepUndetermined(const FdViews& views, auto&... arrays) {
  int kept = 0;
  for (int i = 0; i < views.size(); ++i) {
    if (views[i]->isSingleton()) continue;
    ((arrays[kept] = arrays[i]), ...);
    ++kept;
  }
  (arrays.shrink(kept), ...);
}
