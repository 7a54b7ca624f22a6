/*
 * Builds the usage report of a finished run as one string, from the sizes and counters that the
 * phases left in the Scanner. The three sections append to a shared text in a fixed order. That
 * order matters: automata() works out the DFA capacity that packedTables() prints again, and every
 * capacity worked out on the way adds to the count of reallocations, which tables() prints near
 * the end.
 */
#include <algorithm>

#include "qxflex/reports.h"
#include "qxflex/text.h"

namespace qxflex {
namespace {

// The statistics give the use of each table against a capacity that grows in fixed steps.
struct Growth {
  // The capacity before any growth, and below it what each further reallocation adds.
  int initial;
  int step;
};

constexpr Growth NfaStates{Nfa::InitialCapacity, Nfa::CapacityStep};
constexpr Growth Rules{100, 100};
constexpr Growth Conditions{40, 40};
constexpr Growth Classes{100, 100};
constexpr Growth ClassMembers{500, 250};
constexpr Growth DfaStates{1000, 1000};
constexpr Growth TransitionPairs{2000, 2000};
constexpr Growth TemplatePairs{2500, 2500};

class Statistics {
 public:
  explicit Statistics(const Scanner& scanner) : scanner_(scanner), options_(scanner.options) {}

  // Moves the text out of the object, so it can be called only on a temporary or a moved object,
  // and once.
  std::string write() && {
    text_ = format("%s version %s usage statistics:\n", options_.programName.c_str(), Version);
    text_ += "  scanner options: " + describeOptions(options_) + '\n';
    automata();
    patterns();
    tables();
    return std::move(text_);
  }

 private:
  int capacity(int used, Growth growth) {
    // A table that is exactly full counts as grown already. With {100, 100}, 99 used gives no
    // steps and 100/100 entries' worth of room, while 100 used gives one step and a capacity of
    // 200.
    const int steps = used < growth.initial ? 0 : (used - growth.initial) / growth.step + 1;
    reallocations_ += steps;
    return growth.initial + steps * growth.step;
  }

  // Such as "120/2000".
  std::string usage(size_t count, Growth growth) {
    const int used = static_cast<int>(count);
    return format("%d/%d", used, capacity(used, growth));
  }

  // The DFA's states and the templates share the base-def rows, so one table holds them all, and it
  // grows (once each time) as far as both need.
  int dfaRows() const { return scanner_.dfa.size() + scanner_.compressed.templateCount; }

  void automata() {
    size_t words = 0;
    for (const Dfa::State& state : scanner_.dfa.states) words += state.nfaStates.size();
    const int userRules = std::max(0, scanner_.file.ruleCount() - 1);
    // Called only to add to the reallocations; the line on rules shows no capacity, and its number
    // is one less than the count used here.
    capacity(scanner_.file.ruleCount(), Rules);
    // Kept in a field because packedTables() needs the same number; a second call of capacity()
    // would count the same reallocations twice.
    dfaCapacity_ = capacity(dfaRows(), DfaStates);

    text_ += "  " + usage(scanner_.file.nfa.size(), NfaStates) + " NFA states\n";
    text_ += format("  %d/%d DFA states (%zu words)\n", scanner_.dfa.size(), dfaCapacity_, words);
    text_ += format("  %d rules\n", userRules);
    // An empty list is tested first, so compressed tables without such states also report no
    // backing up.
    if (scanner_.backingUpStates.empty()) {
      text_ += "  No backing up\n";
    } else if (options_.compressed()) {
      text_ += "  Compressed tables always back-up\n";
    } else {
      text_ += format("  %zu backing-up (non-accepting) states\n", scanner_.backingUpStates.size());
    }
  }

  void patterns() {
    const Nfa& nfa = scanner_.file.nfa;
    int epsilons = 0, doubleEpsilons = 0;
    // States are numbered from 1. Each comparison adds 0 or 1, and a state with a second successor
    // counts as double whatever its symbol is.
    for (int state = 1; state <= nfa.size(); ++state) {
      epsilons += nfa[state].symbol == Epsilon;
      doubleEpsilons += nfa[state].next[1] != 0;
    }

    if (scanner_.file.usesLineStart) text_ += "  Beginning-of-line patterns used\n";
    text_ += "  " + usage(scanner_.file.conditions.size(), Conditions) + " start conditions\n";
    text_ += format("  %d epsilon states, %d double epsilon states\n", epsilons, doubleEpsilons);
    if (nfa.classes().empty()) {
      text_ += "  no character classes\n";
    } else {
      text_ += "  " + usage(nfa.classes().size(), Classes) + " character classes needed ";
      text_ += usage(nfa.classStorage(), ClassMembers) +
               format(" words of storage, %d reused\n", nfa.reusedClasses());
    }
  }

  void tables() {
    const Dfa::Counts& counts = scanner_.dfa.counts;
    const int classCount = scanner_.alphabet.classCount();
    text_ += format("  %d state/nextstate pairs created\n",
                    counts.uniqueTransitions + counts.duplicateTransitions);
    text_ += format("  %d/%d unique/duplicate transitions\n", counts.uniqueTransitions,
                    counts.duplicateTransitions);

    long total = long{scanner_.dfa.size()} * classCount;
    if (options_.fullTables) {
      text_ += format("  %ld table entries\n", total);
    } else {
      // Packed tables replace the plain product of states and classes by their own count of
      // entries; the class maps are added to either below.
      total = packedTables();
    }
    if (options_.equivalenceClasses) {
      text_ += format("  %d/%d equivalence classes created\n", classCount, options_.characterSetSize);
      total += options_.characterSetSize;
    }
    if (options_.metaEquivalenceClasses) {
      text_ += format("  %d/%d meta-equivalence classes created\n", scanner_.compressed.metaClassCount,
                      options_.characterSetSize);
      total += classCount;
    }
    text_ += format("  %d (%d saved) hash collisions, %d DFAs equal\n", counts.hashCollisions,
                    counts.savedComparisons, counts.equalStates);
    // Must come after the last call of usage(), or growth that is counted later would be missing
    // from the number.
    text_ += format("  %d sets of reallocations needed\n", reallocations_);
    text_ += format("  %ld total table entries needed\n", total);
  }

  // Returns the number of entries.
  long packedTables() {
    // Only one of the two has been built.
    const CompressedTables& tables = scanner_.compressed;
    const auto& fast = scanner_.fast.transitions;
    const size_t pairs = tables.nxt.size() + fast.size();
    // Free entries have 0 in chk or -1 as verify. In a fast table, one entry for each state and
    // one more are taken off the count of those with -1.
    const long empty = std::ranges::count(tables.chk, 0) +
                       std::ranges::count(fast, -1, &FastTable::Transition::verify) -
                       (fast.empty() ? 0 : scanner_.dfa.size() + 1);
    const int rows = dfaRows();

    text_ += format("  %d/%d base-def entries created\n", rows, dfaCapacity_);
    text_ += "  " + usage(pairs, TransitionPairs) + format(" (peak %zu) nxt-chk entries created\n", pairs);
    text_ += "  " + usage(tables.templateEntries, TemplatePairs) +
             format(" (peak %d) template nxt-chk entries created\n",
                    tables.templateCount * scanner_.alphabet.classCount());
    text_ += format("  %ld empty table entries\n", empty);
    text_ += format("  %d protos created\n", tables.prototypeCount);
    text_ += format("  %d templates created, %d uses\n", tables.templateCount, tables.templateUses);
    // Each base-def row and each nxt-chk pair counts as two entries: 10 rows and 50 pairs give
    // 120.
    return 2 * (rows + static_cast<long>(pairs));
  }

  const Scanner& scanner_;
  const Options& options_;
  std::string text_;
  int reallocations_ = 0;
  int dfaCapacity_ = 0;
};

}  // namespace

std::string statistics(const Scanner& scanner) { return Statistics(scanner).write(); }

}  // namespace qxflex
