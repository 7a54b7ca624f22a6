#include "qxflex/alphabet.h"

#include <numeric>
#include <set>

namespace qxflex {

Alphabet::Alphabet(const Nfa& nfa, const Options& options)
    : classOf_(options.characterSetSize + 1), classCount_(options.characterSetSize) {
  const int size = options.characterSetSize;
  if (options.equivalenceClasses) {
    Partition partition(size);
    std::set<int> seen{Epsilon};
    for (int state = 1; state <= nfa.size(); ++state) {
      if (!seen.insert(nfa[state].symbol).second) continue;
      const CharacterSet characters = nfa.charactersOf(nfa[state].symbol);
      partition.refine([&](int character) { return characters[character % size]; });
    }
    classOf_ = partition.groups();
    classCount_ = partition.groupCount();
  } else {
    std::iota(classOf_.begin(), classOf_.end(), 0);
  }
  classOf_.front() = classOf_.back();
  classOf_.pop_back();
}

std::vector<int> Alphabet::classesOf(const CharacterSet& characters) const {
  std::set<int> classes;
  for (int character = 0; character < characterCount(); ++character)
    if (characters[character]) classes.insert(classOf(character));
  return {classes.begin(), classes.end()};
}

}  // namespace qxflex
