#include "qxflex/compressed_tables.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <numeric>

#include "qxflex/comb.h"

namespace qxflex {
namespace {

// A state with fewer transitions than this share of all classes needs no default.
constexpr int SparsePercent = 15;

// The other shares are of the state's own transitions.
constexpr int CommonTargetPercent = 50;  // Above: try a prototype with the same common target first.
constexpr int GoodMatchPercent = 10;     // Differences above: compare all prototypes.
constexpr int UsableMatchPercent = 50;   // Differences above: do without a prototype.
constexpr int NewPrototypePercent = 20;  // Differences from here on: become a prototype too.
constexpr int TemplatePercent = 60;      // Common transitions from here on: make a template.

// The default of a state that has none, until the jam row is placed.
constexpr int NoDefault = -32766;

constexpr int MaxPrototypes = 50;
constexpr int MaxPrototypeEntries = 2000;
constexpr size_t MaxDeferredEntries = 499;

// A state or template that later states may take as their default.
struct Prototype {
  int state;
  int commonTarget;
  Row row;
};

struct RowProfile {
  int transitions = 0;
  int commonTarget = 0;
  int commonCount = 0;
};

RowProfile profileOf(const Row& row) {
  RowProfile profile;
  std::map<int, int> counts;
  for (int target : row) {
    if (target == 0) continue;
    ++profile.transitions;
    if (++counts[target] > profile.commonCount) {
      profile.commonTarget = target;
      ++profile.commonCount;
    }
  }
  return profile;
}

int countDifferences(const Row& a, const Row& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0, std::plus(), std::not_equal_to());
}

std::vector<Comb::Entry> differences(const Row& row, const Row& from) {
  std::vector<Comb::Entry> entries;
  for (int column = 0; column < std::ssize(row); ++column)
    if (row[column] != from[column]) entries.push_back({column, row[column]});
  return entries;
}

class Compressor {
 public:
  Compressor(const Dfa& dfa, int classCount)
      : dfa_(dfa), classCount_(classCount), jam_{NoDefault, 0, Row(classCount + 1)}, comb_(classCount) {
    tables_.jamState = dfa.size() + 1;
    tables_.base.resize(tables_.jamState + 1);
    tables_.def.resize(tables_.jamState + 1, NoDefault);
  }

  CompressedTables compress(bool useMetaClasses) && {
    for (int state = 1; state <= dfa_.size(); ++state) addState(state);
    placeTemplates(useMetaClasses);
    // The end-of-buffer state alone stops at column 0.
    placeRow(dfa_.endOfBuffer, {{0, 0}});
    for (const auto& [state, entry] : deferred_) tables_.base[state] = comb_.place(state, {&entry, 1});
    placeJamState();

    for (const Comb::Slot& slot : comb_.slots()) {
      tables_.nxt.push_back(slot.value);
      tables_.chk.push_back(slot.owner);
    }
    return std::move(tables_);
  }

 private:
  using Prototypes = std::list<Prototype>;

  void addState(int state) {
    const Row& row = dfa_[state].next;
    const RowProfile profile = profileOf(row);
    const int transitions = profile.transitions;
    if (transitions == 0 && state != dfa_.endOfBuffer) deadEnds_.push_back(state);
    if (transitions * 100 < classCount_ * SparsePercent) return enter(state, jam_);

    const auto [match, difference] = findPrototype(row, profile);
    if (difference * 100 <= transitions * UsableMatchPercent) {
      enter(state, *match);
      // A new prototype made from this state comes in first. When the list is full and the one used is
      // the least recently used, the new one takes its place, and so its place at the front too.
      bool replaced = false;
      if (difference * 100 >= transitions * NewPrototypePercent) {
        replaced = isFull() && match == std::prev(prototypes_.end());
        addPrototype({state, profile.commonTarget, row});
      }
      if (!replaced) prototypes_.splice(prototypes_.begin(), prototypes_, match);
    } else if (profile.commonCount * 100 >= transitions * TemplatePercent) {
      enter(state, addTemplate(row, profile.commonTarget));
    } else {
      enter(state, jam_);
      addPrototype({state, profile.commonTarget, row});
    }
  }

  // The best prototype and the number of differences from it, which is too high when there is none.
  std::pair<Prototypes::iterator, int> findPrototype(const Row& row, const RowProfile& profile) {
    auto best = profile.commonCount * 100 > profile.transitions * CommonTargetPercent
                    ? std::ranges::find(prototypes_, profile.commonTarget, &Prototype::commonTarget)
                    : prototypes_.begin();
    int fewest = best == prototypes_.end() ? profile.transitions : countDifferences(row, best->row);
    if (fewest * 100 <= profile.transitions * GoodMatchPercent) return {best, fewest};

    for (auto other = prototypes_.begin(); other != prototypes_.end(); ++other) {
      if (const int count = countDifferences(row, other->row); count < fewest) {
        best = other;
        fewest = count;
      }
    }
    return {best, fewest};
  }

  bool isFull() const {
    return std::ssize(prototypes_) == std::min(MaxPrototypes, MaxPrototypeEntries / classCount_);
  }

  // When the list is full, the new prototype replaces the least recently used.
  void addPrototype(Prototype prototype) {
    if (isFull()) prototypes_.pop_back();
    prototypes_.push_front(std::move(prototype));
    ++tables_.prototypeCount;
  }

  const Prototype& addTemplate(Row row, int commonTarget) {
    std::ranges::replace_if(
        row, [&](int target) { return target != commonTarget; }, 0);
    templates_.push_back({static_cast<int>(tables_.base.size()), commonTarget, std::move(row)});
    tables_.base.push_back(0);
    tables_.def.push_back(jam_.state);
    ++tables_.templateCount;
    addPrototype(templates_.back());
    return templates_.back();
  }

  void enter(int state, const Prototype& fallback) {
    tables_.def[state] = fallback.state;
    tables_.templateUses += fallback.state > tables_.jamState;
    placeRow(state, differences(dfa_[state].next, fallback.row));
  }

  // Single entries wait until the end, when they can fill the gaps that the others have left.
  void placeRow(int state, const std::vector<Comb::Entry>& entries) {
    if (entries.size() == 1 && deferred_.size() < MaxDeferredEntries) {
      deferred_.emplace_back(state, entries.front());
    } else if (!entries.empty()) {
      tables_.base[state] = comb_.place(state, entries);
    }
  }

  // A meta-equivalence class is a group of classes that no template tells apart.
  void placeTemplates(bool useMetaClasses) {
    if (useMetaClasses) {
      Partition partition(classCount_);
      for (const Prototype& shared : templates_)
        partition.refine([&](int column) { return shared.row[column] != 0; });
      tables_.meta = partition.groups();
      tables_.metaClassCount = partition.groupCount();
    }
    for (const Prototype& shared : templates_) {
      Row row(shared.row.size());
      for (int column = 1; column <= classCount_; ++column)
        row[useMetaClasses ? tables_.meta[column] : column] = shared.row[column];
      const std::vector<Comb::Entry> entries = differences(row, jam_.row);
      tables_.base[shared.state] = comb_.place(shared.state, entries, Comb::Search::End);
      tables_.templateEntries += static_cast<int>(entries.size());
    }
  }

  // Being last and complete, this row also keeps the look-ups of all others inside the arrays. It ends
  // every chain of defaults.
  void placeJamState() {
    const int jam = tables_.jamState;
    std::vector<Comb::Entry> entries{{0, dfa_.endOfBuffer}};
    for (int column = 1; column <= classCount_; ++column) entries.push_back({column, 0});
    tables_.base[jam] = comb_.append(jam, entries);
    std::ranges::replace(tables_.def, NoDefault, jam);
    for (int state : deadEnds_) tables_.base[state] = tables_.base[jam];
  }

  const Dfa& dfa_;
  const int classCount_;
  const Prototype jam_;
  CompressedTables tables_;
  Comb comb_;
  Prototypes prototypes_;  // The most recently used comes first.
  std::vector<Prototype> templates_;
  std::vector<std::pair<int, Comb::Entry>> deferred_;
  std::vector<int> deadEnds_;
};

}  // namespace

CompressedTables compressTables(const Dfa& dfa, const Alphabet& alphabet, const Options& options) {
  return Compressor(dfa, alphabet.classCount()).compress(options.metaEquivalenceClasses);
}

}  // namespace qxflex
