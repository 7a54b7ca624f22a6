// Takes any bytes as a rule file, whose %option lines choose among the generator's modes. When that gives
// compressed tables, they must hold exactly the transitions of the automaton.

#include <cstdint>
#include <cstdlib>

#include "qxflex/generator.h"
#include "qxflex/reports.h"

using namespace qxflex;

namespace {

// A few characters can ask for an automaton of any size.
constexpr int StateLimit = 500;

int lookUp(const CompressedTables& tables, int state, int column) {
  while (tables.chk.at(tables.base.at(state) + column) != state) {
    state = tables.def.at(state);
    if (state > tables.jamState && !tables.meta.empty()) column = tables.meta.at(column);
  }
  return tables.nxt.at(tables.base[state] + column);
}

void checkTables(const Scanner& scanner) {
  const Dfa& dfa = scanner.dfa;
  for (int state = 1; state <= dfa.size(); ++state) {
    Row expected = dfa[state].next;
    if (state != dfa.endOfBuffer) expected[0] = dfa.endOfBuffer;
    for (int column = 0; column < std::ssize(expected); ++column)
      if (lookUp(scanner.compressed, state, column) != expected[column]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Skeleton skeleton = parseSkeleton(BuiltInSkeleton, false);
  Source source;
  source.append("fuzz.l", {reinterpret_cast<const char*>(data), size});
  Scanner scanner;
  scanner.options.dfaStateLimit = StateLimit;
  Diagnostics diagnostics;
  try {
    Generator generator(source, scanner, diagnostics);
    generator.readDefinitions();
    generator.beginScanner(skeleton, [](std::string_view) {});
    generator.readRules();
    generator.endReading();
    generator.generate();
    if (scanner.options.compressed()) checkTables(scanner);
    if (scanner.options.backingUpReport) backingUpReport(scanner);
  } catch (const RunError&) {
  } catch (const FatalError& error) {
    // Only the limit on states may end a run this way.
    if (error.message != "attempt to increase array size failed") std::abort();
  }
  statistics(scanner);
  return 0;
}
