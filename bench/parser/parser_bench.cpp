// Parsing time against the size of the source. Each family reports the complexity that fits it, which
// should be N.

#include <benchmark/benchmark.h>

#include "compiler/parser.h"

namespace {

std::string programOfLines(int64_t count) {
  std::string text = "declare\n";
  for (int64_t line = 0; line < count; ++line) {
    const std::string number = std::to_string(line);
    text +=
        "fun {F" + number + " X} case X of a(Y ...)|_ then {G Y.1 + " + number + "} else \"no\" end end\n";
  }
  return text;
}

std::string stringOfBytes(int64_t count) { return '"' + std::string(count, 'a') + '"'; }

// Each quote sends a scanner without a memory to the end of the text in search of its partner.
std::string unclosedQuotes(int64_t count) {
  std::string text = "\\ifdef Never\n";
  while (count-- > 0) text += "\\\"";
  return text + "\n\\endif\n";
}

void parse(benchmark::State& state, std::string (*makeSource)(int64_t)) {
  const std::string source = makeSource(state.range());
  initBigIntMemory();
  for (auto _ : state) {
    qx_heapReleaseChunks(qx_heapInit(), SIZE_MAX);
    initAtomCache();
    const TermWord result = parseText(source, {heapNew<DictionaryConst>(nullptr)});
    if (RecordView(result)[1] != atoms::nil) return state.SkipWithError("The source has errors.");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
  state.SetComplexityN(state.range());
}

BENCHMARK_CAPTURE(parse, lines, programOfLines)->RangeMultiplier(10)->Range(100, 100'000)->Complexity();
BENCHMARK_CAPTURE(parse, string, stringOfBytes)->Range(1 << 11, 1 << 20)->Complexity();
BENCHMARK_CAPTURE(parse, quotes, unclosedQuotes)->Range(1 << 11, 1 << 20)->Complexity();

}  // namespace
