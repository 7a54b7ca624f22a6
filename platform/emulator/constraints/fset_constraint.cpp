/*
 * Compares set constraints and derives new ones from them. Results are built from bounds and a
 * rough cardinality range, which the constructor then tightens or turns into a failure.
 */
#include "constraints/fset_constraint.h"

#include "terms/record.h"

bool FSetConstraint::valid(const FSetValue& value) const {
  // Failure is stored as a minimum of -1, which the cardinality test alone would let through.
  return !isFailed() && cardMin_ <= value.card() && value.card() <= cardMax_ && glb_.isSubsetOf(value) &&
         value.isSubsetOf(lub_);
}

bool FSetConstraint::equals(const FSetConstraint& other) const {
  return cardMin_ == other.cardMin_ && cardMax_ == other.cardMax_ && glb_.equals(other.glb_) &&
         lub_.equals(other.lub_);
}

// False does not promise a common solution: {1}..{0#5}#{1#2} and {2 3}..{0#5}#{2#3} pass these
// tests, yet their conjunction fails.
bool FSetConstraint::cannotEqual(const FSetConstraint& other) const {
  return cardMax_ < other.cardMin_ || other.cardMax_ < cardMin_ || !glb_.isSubsetOf(other.lub_) ||
         !other.glb_.isSubsetOf(lub_);
}

bool FSetConstraint::isSubsetEntailed(const FSetConstraint& other) const {
  return (isValue() || other.isValue()) && lub_.isSubsetOf(other.glb_);
}

FSetConstraint FSetConstraint::conjunction(const FSetConstraint& other) const {
  FSetConstraint both = *this;
  // The answer can be dropped because a failure stays recorded in the result.
  both.tellConstraint(other);
  return both;
}

FSetConstraint FSetConstraint::complement() const {
  // Failing leaves the bounds as they were, so without this test they could yield a constraint
  // that looks sound.
  if (isFailed()) return failed();
  return {lub_.complement(), glb_.complement()};
}

FSetConstraint FSetConstraint::intersection(const FSetConstraint& other) const {
  if (isFailed() || other.isFailed()) return failed();
  return {glb_.intersection(other.glb_), lub_.intersection(other.lub_), 0,
          std::min(cardMax_, other.cardMax_)};
}

FSetConstraint FSetConstraint::unionOf(const FSetConstraint& other) const {
  if (isFailed() || other.isFailed()) return failed();
  // Cardinalities 2#3 and 4#5 give 4#8: one operand may contain the other, or they may be
  // disjoint.
  return {glb_.unionOf(other.glb_), lub_.unionOf(other.lub_), std::max(cardMin_, other.cardMin_),
          cardMax_ + other.cardMax_};
}

FSetConstraint FSetConstraint::difference(const FSetConstraint& other) const {
  if (isFailed() || other.isFailed()) return failed();
  // Only what the other set cannot hold surely stays: {1 2}..{0#10} without {2}..{2 3} gives
  // {1}..{0#1 3#10}.
  return {glb_.difference(other.lub_), lub_.difference(other.glb_), 0, cardMax_};
}

TermWord FSetConstraint::cardToTerm() const {
  const TermWord low = qx_makeSmallInt(cardMin_);
  return cardMin_ == cardMax_ ? low : qx_makeHashPair(low, qx_makeSmallInt(cardMax_));
}

std::string FSetConstraint::toString() const {
  std::string card = std::to_string(cardMin_);
  if (cardMax_ != cardMin_) card = '{' + card + '#' + std::to_string(cardMax_) + '}';
  return '{' + glb_.toDomain().toString() + ".." + lub_.toDomain().toString() + "}#" + card;
}
