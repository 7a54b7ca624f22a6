#include "libfd/linear/sum_view.h"

namespace {

// How many values a term can move from one of its bounds before its summand has moved by more than `room`.
int reach(const Summand& summand, Wide room) {
  if (room >= summand.spread()) return summand.x->width();
  const int64_t step = std::abs(summand.a);
  return static_cast<int>(step == 1 ? room : room / step);
}

// The summand may lie `rise` above its least value at most, and `drop` below its greatest. Neither is
// negative.
bool keepWithin(const Summand& summand, Wide rise, Wide drop) {
  if (summand.a < 0) std::swap(rise, drop);
  FiniteDomain& x = *summand.x;
  return x.keepRange(x.max() - reach(summand, drop), x.min() + reach(summand, rise));
}

}  // namespace

SumView::SumView(const LinearSum& sum, const FdViews& views)
    : summands(scratchArray<Summand>(sum.size())), constant(sum.c) {
  for (int i = 0; i < sum.size(); ++i) summands[i] = {sum.as[i], &*views[i]};
}

WideRange SumView::range() const {
  WideRange total{constant, constant};
  for (const Summand& summand : summands) {
    const auto [low, high] = summand.range();
    total.low += low;
    total.high += high;
  }
  return total;
}

bool SumView::isDetermined() const {
  return std::ranges::all_of(summands, [](const Summand& summand) { return summand.x->isSingleton(); });
}

// The totals follow each narrowing, so a term's bounds cost the same however long the sum is.
bool SumView::keepZero() const {
  auto [low, high] = range();
  if (low > 0 || high < 0) return false;
  for (bool hasChanged = true; std::exchange(hasChanged, false);) {
    for (const Summand& summand : summands) {
      if (summand.spread() <= std::min(-low, high)) continue;
      const WideRange before = summand.range();
      if (!keepWithin(summand, -low, high)) return false;
      const WideRange after = summand.range();
      low += after.low - before.low;
      high += after.high - before.high;
      hasChanged = true;
    }
  }
  return true;
}

// One pass is enough, because no summand loses its least value.
bool SumView::keepAtMostZero() const {
  const Wide slack = -range().low;
  if (slack < 0) return false;
  for (const Summand& summand : summands) {
    if (summand.spread() > slack) keepWithin(summand, slack, summand.spread());
  }
  return true;
}

PropagateResult SumView::excludeZero() const {
  const Summand* open = nullptr;
  Wide rest = constant;
  for (const Summand& summand : summands) {
    if (summand.x->isSingleton()) {
      rest += Wide{summand.a} * summand.x->min();
    } else if (std::exchange(open, &summand)) {
      return PropSleep;
    }
  }
  if (!open) return rest == 0 ? PropFailed : PropEntailed;
  const Wide value = -rest / open->a;
  if (value * open->a == -rest && value >= fdInf && value <= fdSup) open->x->remove(static_cast<int>(value));
  return PropEntailed;
}
