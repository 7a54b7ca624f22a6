// How long qxflex takes to generate a scanner, and how fast its scanners read.

#include <benchmark/benchmark.h>

#include <random>

#include "qxflex/generator.h"

extern "C" {
// Each scanner has a prefix of its own, so that all three link into one program.
int compressedlex(), fulllex(), fastlex();
void compressedrestart(FILE*), fullrestart(FILE*), fastrestart(FILE*);
}

namespace {

using namespace qxflex;

// The fixed seed gives the same words of 4 to 10 letters on every call. The general rule comes
// last because, as in lex, the earlier of two equally long matches wins, and it would otherwise
// hide the keywords.
std::string keywordRules(int count) {
  std::mt19937 random(1);
  std::string rules = "%%\n";
  while (count-- > 0) {
    for (int length = 4 + random() % 7; length > 0; --length) rules += static_cast<char>('a' + random() % 26);
    rules += " return 1;\n";
  }
  return rules + "[a-z]+ return 2;\n";
}

// The scanner, diagnostics and generator are new in each iteration, while the source is shared.
// The output is only measured, never written, so no file access enters the time.
void generate(benchmark::State& state, const std::string& rules) {
  Source source;
  source.append("bench.l", rules);
  for (auto _ : state) {
    Scanner scanner;
    Diagnostics diagnostics;
    Generator generator(source, scanner, diagnostics);
    size_t length = 0;
    generator.readDefinitions();
    generator.beginScanner(parseSkeleton(BuiltInSkeleton, false),
                           [&](std::string_view text) { length += text.size(); });
    generator.readRules();
    generator.endReading();
    generator.generate();
    benchmark::DoNotOptimize(length);
  }
}

// A deterministic automaton has to remember which of the last 13 letters were an a, which takes at
// least 2^13 = 8192 states.
BENCHMARK_CAPTURE(generate, manyStates, "%%\n(a|b)*a(a|b){12}\n")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(generate, keywords, keywordRules(500))->Unit(benchmark::kMillisecond);
// The rules are the same as for keywords, so the two times differ by what the option costs.
BENCHMARK_CAPTURE(generate, sortedKeywords, "%option subset-sort\n" + keywordRules(500))
    ->Unit(benchmark::kMillisecond);

// The text may pass the requested size by part of its last piece, so scan counts the bytes from
// the text itself.
std::string programText(size_t size) {
  const char* pieces[] = {"if ",
                          "then ",
                          "end\n",
                          "    ",
                          "Result ",
                          "accumulator ",
                          "X",
                          " = ",
                          "{",
                          "} ",
                          "42 ",
                          "3.25 ",
                          "1.x ",
                          "\"a short string\" ",
                          "% and a comment on it\n"};
  std::mt19937 random(1);
  std::string text;
  while (text.size() < size) text += pieces[random() % std::size(pieces)];
  return text;
}

// A string that spans every refill, and is half NULs.
std::string oneToken(size_t size) {
  std::string text(size, '\0');
  for (size_t at = 0; at < size; at += 2) text[at] = 'x';
  return '"' + text + '"';
}

void scan(benchmark::State& state, std::string (*makeText)(size_t), void (*restart)(FILE*), int (*lex)()) {
  std::string text = makeText(state.range(0));
  for (auto _ : state) {
    // The explicit size lets the NULs of oneToken be read as data. Opening the file and restarting
    // the scanner are timed too.
    FILE* file = fmemopen(text.data(), text.size(), "r");
    restart(file);
    while (lex()) continue;
    std::fclose(file);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

// Three sizes: 64 KiB, 1 MiB and 16 MiB.
void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->RangeMultiplier(16)->Range(1 << 16, 1 << 24)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(scan, compressed, programText, compressedrestart, compressedlex)->Apply(sizes);
BENCHMARK_CAPTURE(scan, full, programText, fullrestart, fulllex)->Apply(sizes);
BENCHMARK_CAPTURE(scan, fast, programText, fastrestart, fastlex)->Apply(sizes);
BENCHMARK_CAPTURE(scan, oneToken, oneToken, compressedrestart, compressedlex)->Apply(sizes);

}  // namespace
