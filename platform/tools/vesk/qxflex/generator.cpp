/*
 * Carries a run through its phases over one shared scanner record. Reading fills in the rules;
 * generate() then derives the alphabet, the automaton, the acceptance and the tables in turn, each
 * from the results before it. The scanner's text goes out in pieces between these steps.
 */
#include "qxflex/generator.h"

#include "qxflex/reports.h"
#include "qxflex/write_scanner.h"

namespace qxflex {

void Generator::beginScanner(Skeleton skeleton, ScannerText::Sink sink) {
  text_.emplace(scanner_, std::move(skeleton), std::move(sink));
  text_->writeHead();
}

void Generator::readRules() {
  qxflex::readRules(reader_);
  // The message is empty because every syntax error has had its own line by now.
  if (diagnostics_.sawSyntaxError()) throw RunError{};
}

// A class is named for C++ alone, but that is found out only once the prologue is out.
void Generator::endReading() {
  const Options& options = scanner_.options;
  if (options.performanceReport > 0) diagnostics_.write(performanceReport(scanner_));
  // The performance report is already out, so a run that fails here still shows it.
  if (!options.compressed() && scanner_.file.keepsAllMatches())
    reportError(scanner_.file.usesReject ? "REJECT cannot be used with -f or -F"
                                         : "variable trailing context rules cannot be used with -f or -F");
  text_->writePrologue();
  if (!options.cxx && !options.scannerClass.empty())
    reportError("%option yyclass only meaningful for C++ scanners");
}

void Generator::generate() {
  Scanner& s = scanner_;
  s.alphabet = Alphabet(s.file.nfa, s.options);
  s.dfa = buildDfa(s.file, s.alphabet, s.options, diagnostics_);
  text_->writeTransitions();
  if (s.options.trace) diagnostics_.write(automataDump(s));

  s.backingUpStates = findBackingUpStates(s.file, s.dfa, s.options);
  s.acceptance = analyseRuleOrder(s.file, s.dfa, s.options, diagnostics_);

  if (s.options.compressed()) s.compressed = compressTables(s.dfa, s.alphabet, s.options);
  // Each row of the fast table holds the rule its state accepts, so the acceptance must be known
  // first.
  if (s.options.fastTables) s.fast = buildFastTable(s.dfa, s.acceptance, s.endOfBufferAction());
  if (s.options.trace) diagnostics_.write(tablesDump(s));
  text_->writeRest();
}

}  // namespace qxflex
