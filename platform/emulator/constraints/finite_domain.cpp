// The queries and the printed form of a finite domain.
#include "constraints/finite_domain.h"

#include <type_traits>

#include "support/diagnostics.h"

// The collector moves domains byte by byte, which is valid only while the type stays trivially
// copyable.
static_assert(sizeof(FiniteDomain) == 16 && std::is_trivially_copyable_v<FiniteDomain>);

int FiniteDomain::initState(QX_FDState state) {
  switch (state) {
    case FDStateEmpty: return initEmpty();
    case FDStateFull: return initFull();
    case FDStateBool: return initBool();
    case FDStateSingleton: break;
  }
  // A singleton ends up here because the state does not say which element is meant.
  QX_error("Unexpected QX_FDState.");
  return size_;
}

size_t FiniteDomain::descriptorBytes() const {
  if (!hasHoles()) return 0;
  return isBitVector() ? bits()->bytes() : intervals()->bytes();
}

bool FiniteDomain::isState(QX_FDState state) const {
  switch (state) {
    case FDStateEmpty: return isEmpty();
    case FDStateFull: return size_ == fdFullSize;
    case FDStateBool: return isBool();
    case FDStateSingleton: return isSingleton();
  }
  return false;
}

BoolStatus FiniteDomain::boolStatus() const {
  // Other members do not matter: {1 5} gives One although it is no singleton.
  if (contains(0)) return contains(1) ? BoolStatus::Both : BoolStatus::Zero;
  return contains(1) ? BoolStatus::One : BoolStatus::Neither;
}

// Halves the sum of the bounds and, if that falls in a hole, takes the closer neighbour. For {0 1
// 5 6} the middle is 3, with 1 and 5 equally near, so the answer is 1. An empty domain gives -1.
int FiniteDomain::getMidElement() const {
  const int middle = (min_ + max_) / 2;
  if (contains(middle)) return middle;
  const int below = getNextSmaller(middle);
  const int above = getNextLarger(middle);
  return above - middle < middle - below ? above : below;
}

int FiniteDomain::getNextSmaller(int64_t n) const {
  if (n <= min_) return -1;
  if (n > max_) return max_;
  const int previous = static_cast<int>(n) - 1;
  if (!hasHoles()) return previous;
  if (isBitVector()) return bits()->scanDown(previous, FDBitVector::Member);
  // Takes the last run that starts at or below the candidate. In {1#3 7}, asking below 6 tries 5,
  // which lies past the run 1#3, so the answer is 3.
  const Interval& run = intervals()->data()[intervals()->find(previous)];
  return previous <= run.right ? previous : run.right;
}

int FiniteDomain::getNextLarger(int64_t n) const {
  if (n >= max_) return -1;
  if (n < min_) return min_;
  const int next = static_cast<int>(n) + 1;
  if (!hasHoles()) return next;
  if (isBitVector()) return bits()->scanUp(next, FDBitVector::Member);
  const Interval* run = intervals()->data() + intervals()->find(next);
  // The following run exists whenever it is read: next is at most max_, so a run that ends before
  // next cannot be the last.
  return next <= run->right ? next : run[1].left;
}

int FiniteDomain::getRunStart(int64_t n) const {
  if (!contains(n)) return -1;
  if (!hasHoles()) return min_;
  const int member = static_cast<int>(n);
  if (isBitVector()) return bits()->scanDown(member, FDBitVector::Gap) + 1;
  return intervals()->data()[intervals()->find(member)].left;
}

int FiniteDomain::getRunEnd(int64_t n) const {
  if (!contains(n)) return -1;
  if (!hasHoles()) return max_;
  const int member = static_cast<int>(n);
  if (isBitVector()) return bits()->scanUp(member, FDBitVector::Gap) - 1;
  return intervals()->data()[intervals()->find(member)].right;
}

// Compares runs rather than blocks, so a bit vector can equal an interval list. With equal sizes,
// matching all runs of this domain leaves none over in the other, so its end needs no test.
bool FiniteDomain::operator==(const FiniteDomain& other) const {
  if (size_ != other.size_) return false;
  RunIterator theirs = other.runs();
  for (const Interval& run : runs()) {
    if (run != *theirs) return false;
    ++theirs;
  }
  return true;
}

FiniteDomain::RunIterator& FiniteDomain::RunIterator::operator++() {
  // The start value -1 makes an empty domain, whose maximum is -1, end at the first step. Later
  // steps past the end change nothing.
  if (run_.right >= domain_->max_) {
    run_ = {fdFullSize, fdFullSize};
  } else if (domain_->isBitVector()) {
    run_.left = domain_->bits()->scanUp(run_.right + 1, FDBitVector::Member);
    run_.right = domain_->bits()->scanUp(run_.left, FDBitVector::Gap) - 1;
  } else if (domain_->hasHoles()) {
    run_ = domain_->intervals()->data()[index_++];
  } else {
    run_ = {domain_->min_, domain_->max_};
  }
  return *this;
}

std::string FiniteDomain::toString() const {
  std::string text = "{";
  for (const Interval& run : runs()) {
    if (run.left != min_) text += ' ';
    text += std::to_string(run.left);
    if (run.size() == 1) continue;
    // A run of two is written as two elements, so 7 and 8 give "7 8", while 1 to 3 gives "1#3". An
    // empty domain gives "{}".
    text += run.size() == 2 ? ' ' : '#';
    text += std::to_string(run.right);
  }
  return text + '}';
}
