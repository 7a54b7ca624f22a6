/*
 * Builds report texts from a Scanner and returns them, writing nothing itself. NFA states, DFA
 * states and table columns are walked from 1 upwards. A DFA transition of 0 leads nowhere: the
 * automata dump leaves it out, and the backing-up report lists its characters as jamming. The rule
 * file, automata and tables that a report reads must have been filled in before.
 */
#include "qxflex/reports.h"

#include <set>

#include "qxflex/text.h"

namespace qxflex {
namespace {

std::string describeCharacters(const CharacterSet& characters) {
  std::string text = "[";
  for (int first = 0; first < EightBitSize; ++first) {
    if (!characters[first]) continue;
    // For the codes 97 to 99 and 120 the first run goes from 97 to 99. Setting first to last lets
    // the loop go on at 100, and 120 then stands alone without a '-'.
    int last = first;
    while (last + 1 < EightBitSize && characters[last + 1]) ++last;
    text += " " + readable(first) + (last > first ? "-" + readable(last) : "");
    first = last;
  }
  return text + " ]";
}

std::string describeBackingUpState(const Scanner& scanner, int number) {
  constexpr int MaxLines = 100;
  constexpr int LinesPerRow = 8;
  const Dfa::State& state = scanner.dfa[number];

  // Many NFA states can belong to one rule, so the set keeps each line once, in ascending order.
  // States with rule 0 belong to no rule and are left out.
  std::set<int> lines;
  for (int nfaState : state.nfaStates)
    if (const int rule = scanner.file.nfa[nfaState].rule) lines.insert(scanner.file.rule(rule).where.line);
  std::string text = format("State #%d is non-accepting -\n associated rule line numbers:", number);
  for (int count = 0; int line : lines) {
    if (count == MaxLines) break;
    // A row starts at counts 0, 8, 16 and so on, so 10 lines give a row of 8 and one of 2.
    text += format(count++ % LinesPerRow == 0 ? "\n\t%d" : "\t%d", line);
  }

  // Codes beyond the alphabet of the scanner go into neither set.
  CharacterSet leadOn, jam;
  for (int c = 0; c < scanner.alphabet.characterCount(); ++c)
    (state.next[scanner.alphabet.classOf(c)] ? leadOn : jam).set(c);
  return text + "\n out-transitions: " + describeCharacters(leadOn) + "\n jam-transitions: EOF " +
         describeCharacters(jam) + "\n\n";
}

std::string dumpClasses(const Alphabet& alphabet) {
  constexpr int Columns = 8;
  // Codes run down the columns: with 128 characters there are 16 rows, and the first shows 0, 16,
  // 32 and so on up to 112.
  const int rows = alphabet.characterCount() / Columns;
  std::string text = "\n\nEquivalence Classes:\n\n";
  for (int row = 0; row < rows; ++row) {
    for (int c = row; c < alphabet.characterCount(); c += rows)
      text += format("%4s = %-2d ", readable(c).c_str(), alphabet.classOf(c));
    text += '\n';
  }
  return text;
}

}  // namespace

std::string performanceReport(const Scanner& scanner) {
  const Options& options = scanner.options;
  // Minor costs are listed from level 2 on. At that level the interactive option is read through
  // '*', so it must hold a value by then.
  const bool minor = options.performanceReport > 1;
  const std::pair<bool, const char*> costs[] = {
      {options.lexCompatible,
       "-l AT&T lex compatibility option entails a large performance penalty\n"
       " and may be the actual source of other reported performance penalties\n"},
      {options.yylineno && !options.lexCompatible, "%option yylineno entails a large performance penalty\n"},
      {minor && *options.interactive, "-I (interactive) entails a minor performance penalty\n"},
      {minor && scanner.file.usesYymore, "yymore() entails a minor performance penalty\n"},
      {scanner.file.usesReject, "REJECT entails a large performance penalty\n"},
      {scanner.file.hasVariableTrailing,
       "Variable trailing context rules entail a large performance penalty\n"},
  };
  std::string text;
  for (auto [applies, line] : costs)
    if (applies) text += line;
  return text;
}

std::string backingUpReport(const Scanner& scanner) {
  if (scanner.backingUpStates.empty()) return "No backing up.\n";
  std::string text;
  for (int state : scanner.backingUpStates) text += describeBackingUpState(scanner, state);
  if (scanner.options.compressed()) return text + "Compressed tables always back up.\n";
  return text + format("%zu backing up (non-accepting) states.\n", scanner.backingUpStates.size());
}

std::string automataDump(const Scanner& scanner) {
  const Nfa& nfa = scanner.file.nfa;
  std::string text =
      format("\n\n********** beginning dump of nfa with start state %d\n", scanner.file.conditions[0].start);
  for (int number = 1; number <= nfa.size(); ++number) {
    const Nfa::State& state = nfa[number];
    text += format("state # %4d\t%3d:  %4d, %4d", number, state.symbol, state.next[0], state.next[1]);
    // The end of the head of a variable trailing context shows its number with TrailingHeadMark
    // included.
    text += state.accepts ? format("  [%d]\n", state.accepts) : "\n";
  }
  text += "********** end of dump\n\n\nDFA Dump:\n\n";

  for (int number = 1; number <= scanner.dfa.size(); ++number) {
    text += format("state # %d:\n", number);
    const Row& row = scanner.dfa[number].next;
    for (size_t column = 1; column < row.size(); ++column)
      if (row[column]) text += format("\t%zu\t%d\n", column, row[column]);
  }
  return text;
}

std::string tablesDump(const Scanner& scanner) {
  std::string text = scanner.options.equivalenceClasses ? dumpClasses(scanner.alphabet) : "";
  const std::vector<int>& meta = scanner.compressed.meta;
  if (!meta.empty()) text += "\n\nMeta-Equivalence Classes:\n";
  for (size_t column = 1; column < meta.size(); ++column) text += format("%zu = %d\n", column, meta[column]);

  // Every state is listed. One that accepts nothing shows rule 0, or with REJECT an empty list.
  const bool lists = scanner.file.keepsAllMatches();
  for (int state = 1; state <= scanner.dfa.size(); ++state) {
    // The entries 3 and 7 give "[3], [7]". Where the scanner does not keep all matches, this text
    // is replaced by the one rule of the state.
    std::string entries;
    for (int entry : scanner.acceptance.stateAcceptList[state])
      entries += format(entries.empty() ? "[%d]" : ", [%d]", entry);
    if (!lists) entries = format("[%d]", scanner.acceptance.stateRule(state));
    text += format("state # %d accepts: %s\n", state, entries.c_str());
  }
  return text;
}

}  // namespace qxflex
