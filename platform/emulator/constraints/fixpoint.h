// Repeating a propagator's rules until they have nothing left to say.
#pragma once

#include "constraints/fd_view.h"

// A measure of what is still open. A pass that leaves it as it was has changed nothing.
inline int64_t slackOf(const FiniteDomain& domain) { return domain.size(); }

template <ConstraintKind Kind>
int64_t slackOf(const VarView<Kind>& view) {
  return slackOf(*view);
}

template <ConstraintKind Kind>
int64_t slackOf(const ViewArray<Kind>& views) {
  int64_t slack = 0;
  for (const VarView<Kind>& view : views) slack += slackOf(view);
  return slack;
}

// Repeats a pass until it leaves the views unchanged. False as soon as the pass is.
bool untilStable(auto pass, const auto&... views) {
  for (int64_t before = (slackOf(views) + ...); pass();) {
    const int64_t after = (slackOf(views) + ...);
    if (after == before) return true;
    before = after;
  }
  return false;
}
