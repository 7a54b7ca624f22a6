/*
 * Narrows the factors of a sum of products by their bounds, until the sum can be handed to a
 * linear propagator. Each run of an equality or inequality first repeats passes over the bounds
 * until nothing changes, in long or in big integers, whichever the present domains call for. If
 * that neither fails nor settles the relation, the run tries to convert the sum and replaces
 * itself on success. The reified variant skips the narrowing and waits for the conversion.
 */
#include "libfd/linear/product_sums.h"

#include <gmpxx.h>

#include "constraints/fixpoint.h"
#include "libfd/linear/bounds_sums.h"
#include "libfd/linear/reified_sums.h"
#include "libfd/profiles.h"

namespace {

// Reasoning on the bounds of sign·sum, in an integer type that holds every partial result. Factors may be one
// and the same variable. What one narrowing does to the others then only makes the rest of a pass weaker.
template <class Number>
class ProductBounds {
 public:
  ProductBounds(const NonlinearSum& sum, const FdViews& factors, int sign)
      : sum_(sum), factors_(factors), sign_(sign) {}

  Number least() const {
    Number total = sign_ * static_cast<long>(sum_.c);
    for (int i = 0; i < sum_.size(); ++i) total += leastOf(i, nullptr);
    return total;
  }

  // One pass towards sign·sum ≤ 0.
  bool keepAtMostZero() const {
    // How far the sum may rise above its least value. For 2·x·y - 12 ≤ 0 with x and y in 1..10 it
    // is 10. Each step of x costs at least 2, so x is at most 1 + 10 / 2 = 6.
    const Number slack = -least();
    if (slack < 0) return false;
    for (int i = 0; i < sum_.size(); ++i) {
      for (FdVarView& factor : sum_.slice(factors_, i)) {
        if (factor->isSingleton()) continue;
        // The product grows by at least this much for each step that the factor takes from its best bound.
        const Number step = leastOf(i, &factor);
        // If the whole width fits into the slack, there is nothing to cut. Otherwise slack / step
        // is less than the width, so toLong loses nothing. As the slack is not negative, the best
        // bound stays in the domain, and the narrowing cannot empty it.
        if (step > 0 && step * factor->width() > slack) {
          factor->keepAtMost(factor->min() + toLong(slack / step));
        } else if (step < 0 && -step * factor->width() > slack) {
          // The division rounds towards 0, so no possible value is cut. For -2·x + 9 ≤ 0 with x in
          // 0..10, the slack is 11 and the step -2, so x is at least 10 - 5 = 5.
          factor->keepAtLeast(factor->max() + toLong(slack / step));
        }
      }
    }
    return true;
  }

 private:
  static long toLong(long number) { return number; }
  static long toLong(const mpz_class& number) { return number.get_si(); }

  // The least value of a weighted product, without one of its factors.
  Number leastOf(int product, const FdVarView* omitted) const {
    // Values are not negative, so a product with a positive weight is least with all factors at
    // their minimum, and one with a negative weight with all at their maximum.
    const long a = sign_ * sum_.as[product];
    Number value = a;
    for (const FdVarView& factor : sum_.slice(factors_, product)) {
      // Compares addresses, not variables: in x·x just the one occurrence is left out.
      if (&factor != omitted) value *= a > 0 ? factor->min() : factor->max();
    }
    return value;
  }

  const NonlinearSum& sum_;
  const FdViews& factors_;
  int sign_;
};

// Estimates the largest magnitude in floating point, which cannot overflow. The limit of 2^62
// leaves a margin for rounding and the constant.
bool fitsMachineWord(const NonlinearSum& sum, const FdViews& factors) {
  double magnitude = 0;
  for (int i = 0; i < sum.size(); ++i) {
    double largest = std::abs(sum.as[i]);
    // A factor that can only be 0 counts as 1, because partial products are also formed without
    // it.
    for (const FdVarView& factor : sum.slice(factors, i)) largest *= std::max(factor->max(), 1);
    magnitude += largest;
  }
  return magnitude < 0x1p62;
}

class NonlinearSumPropagator : public Propagator {
 public:
  NonlinearSumPropagator(NonlinearSum sum, RelationAtom relation)
      : sum_(std::move(sum)), relation_(sum_.normalize(relation)) {}

  size_t sizeOf() const override { return sizeof *this; }
  ProfileNode* getProfile() const override {
    return relation_ == RelationAtom::Leq ? &productsLeqProfile : &productsEqProfile;
  }
  void updateHeapRefs(bool /*collecting*/) override { collectFields(sum_); }
  TermWord getParameters() const override { return buildParameters(); }

  PropagateResult propagate() override {
    if (relation_ != RelationAtom::Neq) {
      FdViews factors(sum_.factors);
      // Chosen anew on each run, so a sum that starts with big integers moves to long when its
      // domains have shrunk enough.
      const PropagateResult result =
          fitsMachineWord(sum_, factors) ? narrow<long>(factors) : narrow<mpz_class>(factors);
      if (result != PropSleep) return result;
    }
    // The views are closed by now, so the factors that the passes have determined are seen as
    // integers here.
    std::optional<LinearSum> linear = sum_.toLinear();
    return linear ? replaceBy(makeLinearPropagator(std::move(*linear), relation_)) : PropSleep;
  }

 protected:
  TermWord buildParameters(const auto&... more) const {
    return makeParameters(sum_.as, sum_.productsToTerm(), relationText(relation_), wideToTerm(-sum_.c),
                          more...);
  }

  NonlinearSum sum_;
  RelationAtom relation_;

 private:
  template <class Number>
  PropagateResult narrow(FdViews& factors) const {
    const ProductBounds<Number> sum(sum_, factors, 1), negated(sum_, factors, -1);
    const bool isEquality = relation_ == RelationAtom::Eq;
    // An equality is sum ≤ 0 together with -sum ≤ 0.
    const auto pass = [&] { return sum.keepAtMostZero() && (!isEquality || negated.keepAtMostZero()); };
    if (!untilStable(pass, factors)) return PropFailed;
    // If the least value of -sum is at least 0, the sum is at most 0 whatever the factors become.
    // This reads the views, so it comes before they are left.
    const bool isEntailed = !isEquality && negated.least() >= 0;
    factors.leave();
    return isEntailed ? PropEntailed : PropSleep;
  }
};

class ReifiedProductsPropagator : public NonlinearSumPropagator {
 public:
  ReifiedProductsPropagator(NonlinearSum sum, RelationAtom relation, TermWord b)
      : NonlinearSumPropagator(std::move(sum), relation), b_(b) {}

  size_t sizeOf() const override { return sizeof *this; }
  ProfileNode* getProfile() const override { return &reifiedProfileOf(relation_); }
  void updateHeapRefs(bool /*collecting*/) override { collectFields(sum_, b_); }
  TermWord getParameters() const override { return buildParameters(b_); }

  PropagateResult propagate() override {
    std::optional<LinearSum> linear = sum_.toLinear();
    return linear ? replaceBy(makeReifiedPropagator(std::move(*linear), relation_, b_)) : PropSleep;
  }

 private:
  TermWord b_;
};

}  // namespace

// A disequality is tried as linear at once, since it has no bounds to narrow. The other relations
// convert in their first run at the earliest.
Propagator* makeProductsPropagator(NonlinearSum sum, RelationAtom relation) {
  if (relation == RelationAtom::Neq) {
    if (auto linear = sum.toLinear()) return makeLinearPropagator(std::move(*linear), relation);
  }
  return new NonlinearSumPropagator(std::move(sum), relation);
}

Propagator* makeReifiedPropagator(NonlinearSum sum, RelationAtom relation, TermWord b) {
  // This calls the overload for linear sums, not itself.
  if (auto linear = sum.toLinear()) return makeReifiedPropagator(std::move(*linear), relation, b);
  return new ReifiedProductsPropagator(std::move(sum), relation, b);
}
