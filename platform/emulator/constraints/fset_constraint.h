// What is known about a finite set S: glb ⊆ S ⊆ lub and cardMin ≤ |S| ≤ cardMax. It is the constraint
// of a set variable and what a propagator narrows through its view.
//
// Invariants, unless the constraint has failed:
// - glb ⊆ lub and |glb| ≤ cardMin ≤ cardMax ≤ |lub|, so there is always a solution.
// - When the cardinality leaves no choice, because cardMax = |glb| or cardMin = |lub|, then glb = lub.
//
// Failure is final and contagious: whatever is told to, or derived from, a failed constraint has failed.
// Nothing else about a failed constraint means anything.
#pragma once

#include <algorithm>
#include <string>

#include "constraints/fset_value.h"

class FSetConstraint {
 public:
  FSetConstraint() = default;  // Nothing is known.
  explicit FSetConstraint(const FSetValue& value)
      : cardMin_(value.card()), cardMax_(value.card()), glb_(value), lub_(value) {}
  FSetConstraint(const FSetValue& glb, const FSetValue& lub, int cardMin = 0, int cardMax = fsFullSize)
      : cardMin_(cardMin), cardMax_(cardMax), glb_(glb), lub_(lub) {
    normalise();
  }

  // Completes a bytewise copy made by the collector.
  void copyDescriptors() {
    glb_.copyDescriptor();
    lub_.copyDescriptor();
  }

  // The known members, the possible members, the known non-members and the undecided values.
  const FSetValue& glb() const { return glb_; }
  const FSetValue& lub() const { return lub_; }
  FSetValue notIn() const { return lub_.complement(); }
  FSetValue unknown() const { return lub_.difference(glb_); }

  int cardMin() const { return cardMin_; }
  int cardMax() const { return cardMax_; }
  int knownIn() const { return glb_.card(); }
  int knownNotIn() const { return fsFullSize - lub_.card(); }
  int unknownSize() const { return lub_.card() - glb_.card(); }
  // How much is still open. It falls with every tell that changes anything, and is 0 for a value.
  int slack() const { return unknownSize() + cardMax_ - cardMin_; }

  bool isFailed() const { return cardMin_ == Failed; }
  // The value of a determined constraint is its `glb()`.
  bool isValue() const { return cardMin_ == cardMax_ && cardMax_ == knownIn(); }
  bool isEmptyValue() const { return cardMin_ == 0 && cardMax_ == 0; }
  bool isFullValue() const { return cardMin_ == fsFullSize; }
  bool isIn(int64_t n) const { return glb_.contains(n); }
  // No set holds an integer outside the universe.
  bool isNotIn(int64_t n) const { return !lub_.contains(n); }
  bool valid(const FSetValue& value) const;

  // Relations.
  bool equals(const FSetConstraint& other) const;
  bool cannotEqual(const FSetConstraint& other) const;
  // One of the two is determined, and this set lies within the other whatever becomes of the rest.
  bool isSubsetEntailed(const FSetConstraint& other) const;
  // `narrowed` must be the result of telling something to this constraint.
  bool isWeakerThan(const FSetConstraint& narrowed) const { return narrowed.slack() < slack(); }

  // Tells. Each answers false on a contradiction. The argument may be this constraint or a part of it.
  bool tellConstraint(const FSetConstraint& other);
  bool tellSubsetOf(const FSetConstraint& other);
  bool tellSupersetOf(const FSetConstraint& other);
  bool tellDisjoint(const FSetConstraint& other) {
    return other.isFailed() ? fail() : excludeAll(other.glb_);
  }
  bool tellCard(int low, int high);
  bool includeAll(const FSetValue& members);
  bool excludeAll(const FSetValue& nonMembers);
  bool keepWithin(const FSetValue& candidates);
  // An element outside the universe is ignored.
  bool include(int64_t n) { return includeAll({n, n}); }
  bool exclude(int64_t n) { return excludeAll({n, n}); }
  bool keepAtMost(int64_t n) { return keepWithin({fsInf, n}); }
  bool keepAtLeast(int64_t n) { return keepWithin({n, fsSup}); }

  // Both constraints on one set.
  FSetConstraint conjunction(const FSetConstraint& other) const;

  // What follows for the result of a set operation from what is known about its operands.
  FSetConstraint complement() const;
  FSetConstraint intersection(const FSetConstraint& other) const;
  FSetConstraint unionOf(const FSetConstraint& other) const;
  FSetConstraint difference(const FSetConstraint& other) const;

  // The cardinality if it is known, else Min#Max.
  TermWord cardToTerm() const;
  // Such as {{1 2}..{0#10}}#{2#5}.
  std::string toString() const;

 private:
  static constexpr int Failed = -1;

  static FSetConstraint failed() { return {{}, {}, 1, 0}; }
  bool fail() {
    cardMin_ = Failed;
    return false;
  }
  bool normalise();

  int cardMin_ = 0;
  int cardMax_ = fsFullSize;
  FSetValue glb_;
  FSetValue lub_{FSetStateFull};
};

inline bool FSetConstraint::normalise() {
  cardMin_ = std::max(cardMin_, glb_.card());
  cardMax_ = std::min(cardMax_, lub_.card());
  if (cardMax_ < cardMin_ || !glb_.isSubsetOf(lub_)) return fail();
  if (cardMax_ == glb_.card()) {
    lub_ = glb_;
  } else if (cardMin_ == lub_.card()) {
    glb_ = lub_;
  }
  return true;
}

// Most tells of a propagator that runs to its fixpoint bring no news, so each looks for that first.

inline bool FSetConstraint::tellCard(int low, int high) {
  if (isFailed()) return false;
  if (low <= cardMin_ && high >= cardMax_) return true;
  cardMin_ = std::max(cardMin_, low);
  cardMax_ = std::min(cardMax_, high);
  return normalise();
}

inline bool FSetConstraint::includeAll(const FSetValue& members) {
  if (isFailed()) return false;
  if (members.isSubsetOf(glb_)) return true;
  glb_.uniteWith(members);
  return normalise();
}

inline bool FSetConstraint::keepWithin(const FSetValue& candidates) {
  if (isFailed()) return false;
  if (lub_.isSubsetOf(candidates)) return true;
  lub_.intersectWith(candidates);
  return normalise();
}

inline bool FSetConstraint::excludeAll(const FSetValue& nonMembers) {
  if (nonMembers.isEmpty()) return !isFailed();
  return keepWithin(lub_.difference(nonMembers));
}

inline bool FSetConstraint::tellSubsetOf(const FSetConstraint& other) {
  return other.isFailed() ? fail() : keepWithin(other.lub_) && tellCard(0, other.cardMax_);
}

inline bool FSetConstraint::tellSupersetOf(const FSetConstraint& other) {
  return other.isFailed() ? fail() : includeAll(other.glb_) && tellCard(other.cardMin_, fsFullSize);
}

inline bool FSetConstraint::tellConstraint(const FSetConstraint& other) {
  return tellSubsetOf(other) && tellSupersetOf(other);
}
