// The phases of a run, from the text of a rule file to the text of its scanner. They touch no file;
// the driver opens those in between, as the options become known, and takes the text as it comes.
#pragma once

#include <optional>

#include "qxflex/reader.h"
#include "qxflex/scanner.h"
#include "qxflex/write_scanner.h"

namespace qxflex {

// Each step needs the one before it, and fills in more of the scanner, whose options are set already.
class Generator {
 public:
  Generator(const Source& source, Scanner& scanner, Diagnostics& diagnostics)
      : scanner_(scanner),
        diagnostics_(diagnostics),
        reader_{source, scanner.options, diagnostics, scanner.file} {}

  void readDefinitions() { qxflex::readDefinitions(reader_); }
  void beginScanner(Skeleton skeleton, ScannerText::Sink sink);
  void readRules();
  // What follows the rules: the performance report, the checks that need the rules, and the prologue.
  void endReading();
  void generate();

 private:
  Scanner& scanner_;
  Diagnostics& diagnostics_;
  Reader reader_;
  std::optional<ScannerText> text_;
};

}  // namespace qxflex
