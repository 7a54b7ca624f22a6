/*
 * Turns the finished tables of a scanner into the text of C arrays and definitions, in the layouts
 * that the scanner's options select. Each entry point builds a short-lived TableWriter, which
 * reads the scanner and appends to the output, so the order of the text is the order of the calls.
 * Tables indexed by state begin with the jam state, 0, and so hold one entry more than
 * dfa_.size(). Where no element type is fixed, a largest value or a table size decides between
 * short and long.
 */
#include "qxflex/write_tables.h"

#include <algorithm>

#include "qxflex/text.h"

namespace qxflex {
namespace {

// The comparison is strict: 32699 still gives short, and 32700 gives long.
constexpr int LargestShort = 32699;
constexpr size_t NumbersPerLine = 10;
constexpr size_t TransitionsPerLine = 5;
constexpr const char* TableEnd = "    } ;\n\n";

class TableWriter {
 public:
  TableWriter(const Scanner& scanner, CodeWriter& out)
      : scanner_(scanner), options_(scanner.options), dfa_(scanner.dfa), out_(out) {}

  void write() {
    out_.define("YY_NUM_RULES", scanner_.file.ruleCount());
    out_.define("YY_END_OF_BUFFER", scanner_.endOfBufferAction());
    // The fast layout goes out without yy_accept; the other layouts get it in one of two forms,
    // which differ in how it is indexed.
    if (options_.fastTables) {
      fastTable();
    } else {
      scanner_.file.keepsAllMatches() ? acceptLists() : acceptedRules();
    }
    if (options_.equivalenceClasses) equivalenceClasses();
    if (options_.compressed()) compressedTables();
  }

  void fullTable() {
    const int columns = scanner_.alphabet.classCount() + (scanner_.hasNulTable() ? 0 : 1);
    out_.write(format("static yyconst %s yy_nxt[][%d] =\n    {\n", typeFor(dfa_.size()), columns));
    for (int state = 0; state <= dfa_.size(); ++state) {
      Row row = rowOf(state);
      // Column 0 leads to the end-of-buffer state from every state but the jam state and the
      // end-of-buffer state itself.
      if (state != 0 && state != dfa_.endOfBuffer) row[0] = dfa_.endOfBuffer;
      // A zero, meaning no transition, becomes the negated state, so the entry still tells where
      // matching stopped: in state 7 it becomes -7. The jam row stays zero.
      std::ranges::replace(row, 0, -state);
      out_.write("    {\n");
      numbers(std::span(row).first(columns));
      out_.write("    },\n");
    }
    out_.write(TableEnd);
  }

  // Without equivalence classes a row of the full table leaves out the last column, NUL's.
  void nulTransitions() {
    std::vector<int> onNul;
    for (int state = 0; state <= dfa_.size(); ++state) onNul.push_back(rowOf(state).back());
    array("yy_NUL_trans", onNul);
  }

  void ruleLines() {
    // The leading 0 fills index 0, so the first rule's line is at index 1.
    std::vector<int> lines{0};
    for (const Rule& rule : scanner_.file.rules) lines.push_back(rule.where.line);
    array("yy_rule_linenum", lines);
  }

 private:
  // State 0 is the jam state, which goes nowhere.
  Row rowOf(int state) const {
    return state == 0 ? Row(scanner_.alphabet.classCount() + 2) : dfa_[state].next;
  }

  const char* typeFor(int largest) const {
    return options_.align || largest > LargestShort ? "long" : "short";
  }

  void numbers(std::span<const int> values) {
    for (size_t index = 0; index < values.size(); ++index) {
      // The last number gets no comma. Twelve values give a line of ten and a line of two.
      const bool last = index + 1 == values.size();
      out_.write(format(index % NumbersPerLine == 0 ? "    %5d" : "%5d", values[index]));
      out_.write(last ? "\n" : (index + 1) % NumbersPerLine == 0 ? ",\n" : ",");
    }
  }

  // Without a given type the largest value decides, so such a list must not be empty.
  void array(const char* name, const std::vector<int>& values, const char* type = nullptr) {
    out_.write(format("static yyconst %s %s[%zu] =\n    {\n", type ? type : typeFor(std::ranges::max(values)),
                      name, values.size()));
    numbers(values);
    out_.write(TableEnd);
  }

  void acceptedRules() {
    std::vector<int> rules;
    for (int state = 0; state <= dfa_.size(); ++state) rules.push_back(scanner_.acceptance.stateRule(state));
    // The end-of-buffer state accepts no rule of the file, so its entry is replaced by the action
    // that handles the end of the buffer.
    rules[dfa_.endOfBuffer] = scanner_.endOfBufferAction();
    array("yy_accept", rules);
  }

  // The entries of state s are those from yy_accept[s] up to yy_accept[s + 1].
  void acceptLists() {
    // Entry 0 is a filler, so the lists start at 1. Lists {}, {3} and {1, 2} give the entries 0 3
    // 1 2 and the first entries 1 1 2 4.
    std::vector<int> entries{0};
    std::vector<int> firstEntries;
    for (const std::vector<int>& list : scanner_.acceptance.stateAcceptList) {
      firstEntries.push_back(static_cast<int>(entries.size()));
      for (int entry : list) {
        // A trailing head is not a plain rule number, so it is ruled out before the rule is looked
        // up.
        const bool variable =
            !isTrailingHead(entry) && scanner_.file.rule(entry).trailing == Trailing::Variable;
        entries.push_back(variable ? entry | TrailingMark : entry);
      }
    }
    // One more index closes the last state's list.
    firstEntries.push_back(static_cast<int>(entries.size()));
    out_.define("YY_END_OF_BUFFER_STATE", dfa_.endOfBuffer);
    array("yy_acclist", entries);
    array("yy_accept", firstEntries);
  }

  // Bytes outside the alphabet share column 0 with NUL, since they too must stop the matching loop.
  void equivalenceClasses() {
    std::vector<int> classes(EightBitSize);
    for (int c = 1; c < scanner_.alphabet.characterCount(); ++c) classes[c] = scanner_.alphabet.classOf(c);
    array("yy_ec", classes, "int");
  }

  void compressedTables() {
    const CompressedTables& tables = scanner_.compressed;
    // The four arrays share one type: 40000 entries in yy_nxt make even a short yy_base long.
    const char* type = typeFor(static_cast<int>(std::max(tables.nxt.size(), tables.base.size())));
    out_.define("YY_JAM_STATE", tables.jamState);
    if (options_.metaEquivalenceClasses) array("yy_meta", tables.meta, "int");
    array("yy_base", tables.base, type);
    array("yy_def", tables.def, type);
    array("yy_nxt", tables.nxt, type);
    array("yy_chk", tables.chk, type);
  }

  void fastTable() {
    const auto& transitions = scanner_.fast.transitions;
    const char* type = typeFor(static_cast<int>(transitions.size()));
    out_.write(
        format("struct yy_trans_info\n    {\n    %s yy_verify;\n    %s yy_nxt;\n    };\n\n", type, type));
    out_.write(format("static yyconst struct yy_trans_info yy_transition[%zu] =\n    {", transitions.size()));
    for (size_t index = 0; index < transitions.size(); ++index) {
      if (index % TransitionsPerLine == 0) out_.write("\n   ");
      out_.write(format(" {%4d,%5d },", transitions[index].verify, transitions[index].next));
    }
    out_.write("\n");
    out_.write(TableEnd);

    out_.write(format("static yyconst yy_state_type yy_start_state_list[%d] =\n    {\n    0,\n",
                      dfa_.startStateCount + 1));
    // The start states are the states from 1 up, and each entry points at the record where that
    // state's row begins.
    for (int state = 1; state <= dfa_.startStateCount; ++state)
      out_.write(format("    &yy_transition[%d],\n", scanner_.fast.rowOf[state]));
    out_.write(TableEnd);
  }

  const Scanner& scanner_;
  const Options& options_;
  const Dfa& dfa_;
  CodeWriter& out_;
};

}  // namespace

void writeFullTable(const Scanner& scanner, CodeWriter& out) { TableWriter(scanner, out).fullTable(); }

void writeTables(const Scanner& scanner, CodeWriter& out) { TableWriter(scanner, out).write(); }

void writeNulTransitions(const Scanner& scanner, CodeWriter& out) {
  TableWriter(scanner, out).nulTransitions();
}

void writeRuleLines(const Scanner& scanner, CodeWriter& out) { TableWriter(scanner, out).ruleLines(); }

}  // namespace qxflex
