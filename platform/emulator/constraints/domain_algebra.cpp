// The operations that build, combine and narrow finite domains, and with them the choice between a
// bit vector and an interval list.
#include <algorithm>
#include <bit>
#include <vector>

#include "constraints/finite_domain.h"

namespace {

// Computes set operations on finite domains in scratch vectors and then adopts the result,
// choosing its form anew: a gapless range keeps no block, a result within the size limit becomes a
// bit vector, and a larger one becomes an interval list. The binary operations meet in
// `adoptCombination`, which works on one word, on several words or on runs. Adding, removing and
// cutting edit the present block in place where its form still fits, and rebuild it otherwise. The
// scratch vectors are shared by all domains, so a view of them lasts only until the next
// operation.
constexpr int WordBits = FDBitVector::WordBits;

// The largest element of a domain that is rebuilt as a bit vector.
int fdBitVectorLimit = 1023;

// Results are computed here and then moved into a block of the exact size. The vectors only ever
// grow, so they soon stop allocating.
std::vector<Interval> runScratch;
std::vector<uint32_t> leftScratch;
std::vector<uint32_t> rightScratch;

int wordsUpTo(int largest) { return FDBitVector::wordOf(largest) + 1; }

// Bits are only added, so the caller clears the words first and clips the run to them. The run
// 30#33 sets bits 30 and 31 of word 0, then bits 0 and 1 of word 1.
void setBits(uint32_t* words, Interval run) {
  const int first = FDBitVector::wordOf(run.left);
  const int last = FDBitVector::wordOf(run.right);
  uint32_t mask = FDBitVector::bitsFrom(run.left);
  for (int i = first; i < last; ++i, mask = ~0u) words[i] |= mask;
  words[last] |= mask & FDBitVector::bitsUpTo(run.right);
}

int countWordBits(std::span<const uint32_t> words) {
  int count = 0;
  for (const uint32_t word : words) count += countBits(word);
  return count;
}

int countElements(std::span<const Interval> runs) {
  int count = 0;
  for (const Interval& run : runs) count += run.size();
  return count;
}

// The run must not start before the last one.
void appendRun(std::vector<Interval>& runs, Interval run) {
  // Runs that merely touch are joined too: 1#3 and then 4#6 give 1#6. The maximum matters when the
  // new run ends inside the last one.
  if (!runs.empty() && run.left <= runs.back().right + 1) {
    runs.back().right = std::max(runs.back().right, run.right);
  } else {
    runs.push_back(run);
  }
}

// A set operation is given as what it does to the bits of two words.
constexpr auto InBoth = [](uint32_t x, uint32_t y) { return x & y; };
constexpr auto InEither = [](uint32_t x, uint32_t y) { return x | y; };
constexpr auto InFirstOnly = [](uint32_t x, uint32_t y) { return x & ~y; };

// Sweeps over the stretches in which neither operand starts or ends a run.
template <class Operation>
std::span<const Interval> combineRuns(FiniteDomain::RunIterator x, FiniteDomain::RunIterator y, int largest,
                                      Operation operation) {
  // For 1#5 without 4#8 the stretches are 0#0, 1#3 and 4#5, and 1#3 alone is kept. An iterator is
  // still read after its last run, so its end position must look like a run beyond `largest`. As
  // `largest` is the maximum of one operand, no stretch passes it.
  runScratch.clear();
  for (int start = 0; start <= largest;) {
    const bool inX = x->left <= start;
    const bool inY = y->left <= start;
    const int end = std::min(inX ? x->right : x->left - 1, inY ? y->right : y->left - 1);
    if (operation(inX, inY)) appendRun(runScratch, {start, end});
    if (x->right == end) ++x;
    if (y->right == end) ++y;
    start = end + 1;
  }
  return runScratch;
}

}  // namespace

void fdSetThreshold(int threshold) {
  // The limit is rounded up to the end of a word: a threshold of 1000 gives 1023, and
  // `fdThreshold` then answers 1024.
  fdBitVectorLimit = (threshold + WordBits - 1) / WordBits * WordBits - 1;
}
int fdThreshold() { return fdBitVectorLimit + 1; }

int FiniteDomain::initIntervals(std::span<Interval> intervals) {
  // `appendRun` needs ascending left ends. Sorting rearranges the caller's own intervals.
  if (!std::ranges::is_sorted(intervals, {}, &Interval::left))
    std::ranges::sort(intervals, {}, &Interval::left);
  runScratch.clear();
  for (const Interval& interval : intervals) {
    // Clipping keeps the left ends in order. An interval that is reversed or lies outside the
    // universe ends up with crossed bounds and is dropped.
    const Interval run{std::max(interval.left, fdInf), std::min(interval.right, fdSup)};
    if (run.left <= run.right) appendRun(runScratch, run);
  }
  // The adopting methods look at the descriptor for a block to reuse or release, so the domain
  // must have a valid state first.
  initEmpty();
  return adoptRuns(runScratch);
}

int FiniteDomain::initWords(std::span<const uint32_t> words) {
  initEmpty();
  adoptWords(words);
  // Above the limit, intersecting the domain with itself takes the path over runs, which turns the
  // bit vector into an interval list.
  if (!hasHoles() || max_ <= fdBitVectorLimit) return size_;
  return adoptCombination(*this, *this, max_, InBoth);
}

// A block of the same kind that is large enough is reused with its old contents, so the caller
// must overwrite or clear the items. Otherwise the old block is released first. Either way, the
// data to be adopted must not lie in this domain's own block.
template <class Block>
Block* FiniteDomain::reserveBlock(int count) {
  if ((descriptor_ & Block::Kind) != 0 && block<Block>()->count >= count) {
    block<Block>()->count = count;
  } else {
    releaseDescriptor();
    setBlock(Block::make(count));
  }
  return block<Block>();
}

int FiniteDomain::adoptRange(int64_t low, int64_t high) {
  releaseDescriptor();
  return initRange(low, high);
}

// The runs must ascend with gaps between them, since their sizes are summed and a single run is
// taken to mean a range without holes.
int FiniteDomain::adoptRuns(std::span<const Interval> runs) {
  if (runs.empty()) return adoptRange(0, -1);
  if (runs.size() == 1) return adoptRange(runs[0].left, runs[0].right);
  min_ = runs.front().left;
  max_ = runs.back().right;
  if (max_ <= fdBitVectorLimit) {
    const std::span<uint32_t> words = reserveBlock<FDBitVector>(wordsUpTo(max_))->items();
    // A reused block still has its old bits, and `setBits` does not clear any.
    std::ranges::fill(words, 0);
    for (const Interval& run : runs) setBits(words.data(), run);
  } else {
    std::ranges::copy(runs, reserveBlock<FDIntervals>(static_cast<int>(runs.size()))->data());
  }
  return size_ = countElements(runs);
}

// Zero words at the end are dropped because the last word of a bit vector has to hold the largest
// element.
int FiniteDomain::adoptWords(std::span<const uint32_t> words) {
  while (!words.empty() && words.back() == 0) words = words.first(words.size() - 1);
  if (words.empty()) return adoptRange(0, -1);
  FDBitVector* vector = reserveBlock<FDBitVector>(static_cast<int>(words.size()));
  std::ranges::copy(words, vector->data());
  min_ = vector->scanUp(0, FDBitVector::Member);
  max_ = vector->scanDown(vector->count * WordBits - 1, FDBitVector::Member);
  size_ = countWordBits(words);
  return dropBlockOfRange();
}

// The same as `adoptWords` of the one word.
int FiniteDomain::adoptWord(uint32_t word) {
  if (word == 0) return adoptRange(0, -1);
  const int low = std::countr_zero(word);
  const int high = WordBits - 1 - std::countl_zero(word);
  const int count = countBits(word);
  // The word 0b1110 has low 1, high 3 and three bits, so it is the range 1#3. With 0b1010 there
  // are two bits for three places, so a block is needed.
  if (count == high - low + 1) return adoptRange(low, high);
  reserveBlock<FDBitVector>(1)->data()[0] = word;
  min_ = low;
  max_ = high;
  return size_ = count;
}

uint32_t FiniteDomain::lowWordOfIntervals() const {
  uint32_t word = 0;
  for (RunIterator run = runs(); run != run.end() && run->left < WordBits; ++run) {
    setBits(&word, {run->left, std::min(run->right, WordBits - 1)});
  }
  return word;
}

// When as many elements as there are values between the bounds remain, the holes are gone and the
// bounds alone describe the domain.
int FiniteDomain::dropBlockOfRange() {
  if (size_ == width() + 1) releaseDescriptor();
  return size_;
}

// No element of the result exceeds `largest`. Either operand may be this domain.
template <class Operation>
int FiniteDomain::adoptCombination(const FiniteDomain& x, const FiniteDomain& y, int largest,
                                   Operation operation) {
  if (largest < 0) return adoptRange(0, -1);
  // The domains of most searches lie below 32, in one word whatever their form. An operation keeps or adds to
  // every element of this domain, or keeps or takes from every one, so a result of the same size leaves it
  // as it is.
  if (largest < WordBits && largest <= fdBitVectorLimit) {
    const uint32_t word = operation(x.lowWord(), y.lowWord()) & FDBitVector::bitsUpTo(largest);
    if (&x == this && largest >= max_ && countBits(word) == size_) return size_;
    return adoptWord(word);
  }
  // Runs can be read from any form, so they serve for results that may pass the limit, and also
  // when neither operand has words to offer.
  if (largest > fdBitVectorLimit || !(x.isBitVector() || y.isBitVector())) {
    return adoptRuns(combineRuns(x.runs(), y.runs(), largest, operation));
  }
  const int count = wordsUpTo(largest);
  const auto load = [count](const FiniteDomain& domain, std::vector<uint32_t>& words) {
    words.assign(count, 0);
    if (domain.isBitVector()) {
      std::copy_n(domain.bits()->data(), std::min(count, domain.bits()->count), words.data());
      return;
    }
    // Runs are clipped to the words at hand: with two words, 50#200 is loaded as 50#63.
    const int last = count * WordBits - 1;
    for (RunIterator run = domain.runs(); run != run.end() && run->left <= last; ++run) {
      setBits(words.data(), {run->left, std::min(run->right, last)});
    }
  };
  // Both operands are copied out before the result is adopted, because adopting may overwrite or
  // release the block of an operand that is this domain.
  load(x, leftScratch);
  load(y, rightScratch);
  std::ranges::transform(leftScratch, rightScratch, leftScratch.begin(), operation);
  return adoptWords(leftScratch);
}

FiniteDomain FiniteDomain::intersection(const FiniteDomain& other) const {
  if (!hasHoles() && !other.hasHoles()) return {std::max(min_, other.min_), std::min(max_, other.max_)};
  FiniteDomain result;
  result.adoptCombination(*this, other, std::min(max_, other.max_), InBoth);
  return result;
}

FiniteDomain FiniteDomain::unionOf(const FiniteDomain& other) const {
  FiniteDomain result;
  result.adoptCombination(*this, other, std::max(max_, other.max_), InEither);
  return result;
}

FiniteDomain FiniteDomain::complement() const {
  FiniteDomain result(FDStateFull);
  result.subtract(*this);
  return result;
}

int FiniteDomain::intersectWith(const FiniteDomain& other) {
  if (!other.hasHoles()) return keepRange(other.min_, other.max_);
  return adoptCombination(*this, other, std::min(max_, other.max_), InBoth);
}

int FiniteDomain::uniteWith(const FiniteDomain& other) {
  return adoptCombination(*this, other, std::max(max_, other.max_), InEither);
}

int FiniteDomain::subtract(const FiniteDomain& other) {
  // When the bounds do not overlap there is nothing to take away, and the present block stays as
  // it is.
  if (other.max_ < min_ || other.min_ > max_) return size_;
  return adoptCombination(*this, other, max_, InFirstOnly);
}

int FiniteDomain::keepOnly(int64_t n) { return contains(n) ? adoptRange(n, n) : adoptRange(0, -1); }

// Puts the replacement in place of the intervals from `first` up to, but not including, `last`.
int FiniteDomain::replaceIntervals(int first, int last, std::initializer_list<Interval> replacement) {
  const std::span<Interval> old = intervals()->items();
  const int growth = static_cast<int>(replacement.size()) - (last - first);
  if (growth == 0 && max_ > fdBitVectorLimit) {
    // The old sizes are counted before the copy overwrites them.
    size_ += countElements(replacement) - countElements(old.subspan(first, last - first));
    std::ranges::copy(replacement, old.begin() + first);
    min_ = old.front().left;
    max_ = old.back().right;
    // Cutting {1, 5#2000} above 10 keeps two intervals but brings the maximum down to 10. With a
    // limit of 1023 the result must become a bit vector, so the list is copied out of the block
    // and adopted again.
    if (max_ > fdBitVectorLimit) return size_;
    runScratch.assign(old.begin(), old.end());
  } else {
    runScratch.assign(old.begin(), old.begin() + first);
    runScratch.insert(runScratch.end(), replacement);
    runScratch.insert(runScratch.end(), old.begin() + last, old.end());
  }
  return adoptRuns(runScratch);
}

// `n` must be an element, as the size is reduced without a test.
int FiniteDomain::removeMember(int n) {
  if (isBitVector()) {
    FDBitVector* vector = bits();
    vector->data()[FDBitVector::wordOf(n)] &= ~FDBitVector::bitOf(n);
    --size_;
    if (n == min_) {
      min_ = vector->scanUp(n, FDBitVector::Member);
    } else if (n == max_) {
      max_ = vector->scanDown(n, FDBitVector::Member);
      // The vector is shortened so that its last word again holds the largest element.
      vector->count = wordsUpTo(max_);
    }
    return dropBlockOfRange();
  }
  if (n == min_) return cutBelow(n + 1);
  if (n == max_) return cutAbove(n - 1);
  if (!hasHoles()) return adoptRuns({{Interval{min_, n - 1}, Interval{n + 1, max_}}});

  // Here `n` lies strictly between the bounds, so the interval found contains it. That interval
  // vanishes, loses an end or splits in two.
  const int index = intervals()->find(n);
  const auto [left, right] = intervals()->data()[index];
  if (left == right) return replaceIntervals(index, index + 1, {});
  if (n == left) return replaceIntervals(index, index + 1, {{n + 1, right}});
  if (n == right) return replaceIntervals(index, index + 1, {{left, n - 1}});
  return replaceIntervals(index, index + 1, {{left, n - 1}, {n + 1, right}});
}

int FiniteDomain::add(int64_t value) {
  if (value < fdInf || value > fdSup || contains(value)) return size_;
  const int n = static_cast<int>(value);
  if (isEmpty()) return initSingleton(n);
  if (!hasHoles() && (n == min_ - 1 || n == max_ + 1)) return initRange(std::min(min_, n), std::max(max_, n));
  if (isBitVector() && FDBitVector::wordOf(n) < bits()->count) {
    bits()->data()[FDBitVector::wordOf(n)] |= FDBitVector::bitOf(n);
    min_ = std::min(min_, n);
    max_ = std::max(max_, n);
    ++size_;
    return dropBlockOfRange();
  }
  // The union handles a range that gets a hole and a bit vector that is too short for `n`.
  if (!hasHoles() || isBitVector()) return uniteWith({n, n});

  const std::span<Interval> runs = intervals()->items();
  // `find` also answers 0 when no interval starts at or before `n`, so that case is told apart by
  // the minimum.
  int first = n < min_ ? 0 : intervals()->find(n) + 1;
  int last = first;
  Interval joined{n, n};
  // Adding 5 to 1#4, 6#9 and 2000 joins both neighbours: `first` becomes 0, `last` becomes 2, and
  // 1#9 replaces the two intervals.
  if (first > 0 && runs[first - 1].right == n - 1) joined.left = runs[--first].left;
  if (last < std::ssize(runs) && runs[last].left == n + 1) joined.right = runs[last++].right;
  return replaceIntervals(first, last, {joined});
}

int FiniteDomain::cutAbove(int64_t n) {
  // Without holes `n` becomes the upper bound as it stands, so it must not exceed the maximum.
  // Below the minimum the bounds cross, which empties the domain.
  if (!hasHoles() || n < min_) return adoptRange(min_, n);
  // `n` may fall into a hole: cutting {1#3, 8#9} above 5 makes 3 the new maximum.
  const int largest = getNextSmaller(n + 1);
  if (!isBitVector()) {
    const int index = intervals()->find(largest);
    return replaceIntervals(index, intervals()->count, {{intervals()->data()[index].left, largest}});
  }
  FDBitVector* vector = bits();
  vector->count = wordsUpTo(largest);
  vector->items().back() &= FDBitVector::bitsUpTo(largest);
  max_ = largest;
  size_ = countWordBits(vector->items());
  return dropBlockOfRange();
}

int FiniteDomain::cutBelow(int64_t n) {
  if (!hasHoles() || n > max_) return adoptRange(n, max_);
  const int smallest = getNextLarger(n - 1);
  if (!isBitVector()) {
    const int index = intervals()->find(smallest);
    return replaceIntervals(0, index + 1, {{smallest, intervals()->data()[index].right}});
  }
  uint32_t* words = bits()->data();
  const int first = FDBitVector::wordOf(smallest);
  // Words below the one with the old minimum are zero already, so clearing starts there. The count
  // stays, because the largest element does.
  std::fill(words + FDBitVector::wordOf(min_), words + first, 0);
  words[first] &= FDBitVector::bitsFrom(smallest);
  min_ = smallest;
  size_ = countWordBits(bits()->items().subspan(first));
  return dropBlockOfRange();
}
