// The columns of the transition tables. Characters that no pattern tells apart share an equivalence
// class; without equivalence classes each has its own.
//
// Classes are numbered from 1. Column 0 belongs to the NUL that ends every buffer, so a NUL in the
// input counts as the character after the last one of the set.
#pragma once

#include <vector>

#include "qxflex/nfa.h"

namespace qxflex {

// Groups the elements 1 to size by the sets that they have been found in.
class Partition {
 public:
  explicit Partition(int size) : groupOf_(size + 1, 1) { groupOf_[0] = 0; }

  // Splits every group into those elements for which `isMember` holds and the others. Groups stay
  // numbered from 1, in the order of their first elements.
  template <typename Predicate>
  void refine(Predicate isMember) {
    std::vector<int> newNumbers(2 * (groupCount_ + 1));
    groupCount_ = 0;
    for (int element = 1; element < std::ssize(groupOf_); ++element) {
      int& number = newNumbers[2 * groupOf_[element] + (isMember(element) ? 1 : 0)];
      if (number == 0) number = ++groupCount_;
      groupOf_[element] = number;
    }
  }

  int groupCount() const { return groupCount_; }
  const std::vector<int>& groups() const { return groupOf_; }

 private:
  std::vector<int> groupOf_;
  int groupCount_ = 1;
};

class Alphabet {
 public:
  Alphabet() = default;
  Alphabet(const Nfa& nfa, const Options& options);

  int characterCount() const { return static_cast<int>(classOf_.size()); }
  int classCount() const { return classCount_; }
  int classOf(int character) const { return classOf_[character]; }

  // The classes that make up a set which some pattern uses, in ascending order.
  std::vector<int> classesOf(const CharacterSet& characters) const;

 private:
  std::vector<int> classOf_;
  int classCount_ = 0;
};

}  // namespace qxflex
