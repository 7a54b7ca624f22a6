// Writes the source of the scanner: the skeleton, with a generated piece at each of its marks. The
// skeleton explains how the pieces work together.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "qxflex/scanner.h"
#include "qxflex/skeleton.h"

namespace qxflex {

class ScannerWriter;

// Hands the text to the sink in the steps of a run, each as soon as what it needs is known, so that a run
// that fails part-way has written what comes before the failure.
class ScannerText {
 public:
  using Sink = std::function<void(std::string_view)>;

  ScannerText(const Scanner& scanner, Skeleton skeleton, Sink sink);
  ~ScannerText();

  // Once section 1 has been read: the renamed names and the first part of the skeleton.
  void writeHead();
  // Once the rules have been read.
  void writePrologue();
  // Once the automaton is made: with full tables, its table of transitions.
  void writeTransitions();
  // Once the tables are made: the rest.
  void writeRest();

 private:
  std::unique_ptr<ScannerWriter> writer_;
};

}  // namespace qxflex
