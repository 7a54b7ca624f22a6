// Bytes that are no pickle give an error, and leave nothing behind.

#include <gmock/gmock.h>

#include <random>

#include "code/breakpoints.h"
#include "pickle/global_names.h"
#include "pickle/site.h"
#include "tests/emulator/pickle/pickle_test.h"

using namespace std::string_literals;

namespace {

class Malformed : public PickleTest {
 protected:
  // Starts capturing standard error before the test body runs. A capture can be ended only once,
  // so messages does that on its first call and answers an empty string later, and the destructor
  // ends it for tests that never ask.
  Malformed() { testing::internal::CaptureStderr(); }
  ~Malformed() override { messages(); }

  std::string messages() {
    return std::exchange(capturing_, false) ? testing::internal::GetCapturedStderr() : "";
  }

  // A load that fails answers null and leaves an exception pending, whose key becomes the verdict.
  static std::string verdict(const std::string& body) { return load(body) ? "loaded" : keyOf(StatusRaise); }

  static void expectRefused(std::initializer_list<std::string> texts) {
    for (const std::string& text : texts) EXPECT_EQ(verdict(assembleBody(text)), "load:nonpickle") << text;
  }

  const std::string f = " D:ATOM t:f S:f ", nil = " D:ATOM t:nil S:nil ", one = " D:SMALLINT I:1 ";

 private:
  bool capturing_ = true;
};

TEST_F(Malformed, Terms) {
  const std::string name = freshGlobalName();
  // Each text breaks one rule: references to nothing, labels and features of the wrong kind, lists
  // that never end, names given to two things, values that contain themselves. The width
  // 2147483649 is 2^31 + 1, which would be negative as a signed 32-bit number.
  expectRefused({
      "",
      "D:SMALLINT B:128 B:128 B:128 B:128 B:128 B:0",
      "D:ATOM t:_ I:-1",
      "D:ATOM I:4294967294 S:a",
      "D:REF I:0",
      "D:LIST I:5 D:REF I:4" + nil,
      "D:BIGINT S:''",
      "D:BIGINT S:12x",
      "D:TUPLE t:_ I:0" + f,
      "D:TUPLE t:_ I:2147483649" + f + one,
      "D:TUPLE t:_ I:1" + one + one,
      "D:TUPLE t:_ I:1 D:LIST t:_" + one + one + one,
      "D:RECORD t:_" + nil + f,
      "D:RECORD t:_ D:LIST t:_" + f + one + f + one,
      "D:RECORD t:_ D:LIST t:loop" + f + "D:REF T:loop" + f + one,
      "D:RECORD t:_ D:LIST t:_" + f + "D:LIST t:_ D:REF T:f" + nil + f + one + one,
      "D:RECORD t:_ D:LIST t:_ D:FLOAT I:0 I:0" + nil + f + one,
      "D:LIST t:unfinished D:RECORD t:_ D:REF T:unfinished" + f + one + nil,
      "D:DICT t:_ I:-1",
      "D:DICT t:_ I:1 D:FLOAT I:0 I:0" + one,
      "D:CHUNK t:_" + name + one,
      "D:CLASS t:_" + name + "I:0" + nil,
      "D:CLASS t:_" + name + "I:0 D:RECORD t:_ D:LIST t:_ D:UNIQUENAME t:_ S:ooFastMeth" + nil + f +
          "D:DICT t:_ I:0",
      "D:LIST t:_ D:NAME t:_ S:''" + name + "D:CHUNK t:_" + name + f,
      "D:PROC t:_" + name + "D:NAME t:_ S:''" + name + "I:0 I:0 I:0",
      "D:FSETVALUE" + one,
      "D:FSETVALUE D:LIST t:_ D:SMALLINT I:-1" + nil,
      "D:FSETVALUE D:LIST t:_ D:SMALLINT I:134217727" + nil,
      "D:FSETVALUE D:LIST t:loop" + one + "D:REF T:loop",
      "D:EXTENSION I:2 I:-1 B:0",
      "D:EXTENSION I:3 I:2000000000 B:0",
      "D:PORT I:0 I:0 I:0 I:0",
      "D:OWNER I:0",
      "D:VAR I:0",
  });
  config.kelmirMinimal = true;
  expectRefused({"D:EXTENSION I:77" + f});
  // All of these were refused without a word on standard error. Only unknown tags are reported
  // there.
  EXPECT_EQ(messages(), "");
}

TEST_F(Malformed, UnknownTagsAreNamed) {
  // Three kinds in a row: a known tag that cannot be loaded, a number that is no tag, and a tag
  // out of place among terms. Their messages must appear in the same order.
  expectRefused({"D:LIST t:_ D:ARRAY" + nil, "D:LIST t:_ B:200" + nil, "D:ABSTRENTRY t:_"});
  EXPECT_THAT(messages(),
              testing::ContainsRegex("unmarshal array not impl.*unexpected tag: 200.*unexpected tag: 28"));
}

// Each level promises nearly all the bytes that are left, which together would be gigabytes.
TEST_F(Malformed, WidthsCannotSpendTheSameBytesTwice) {
  std::string text = "D:LIST t:_" + f;
  // Taken alone, each width of 100,000 is covered by the bytes added at the end. Together the
  // 20,000 levels promise two billion fields, so a reader must count what outer levels have
  // already claimed before it allocates.
  for (int level = 0; level < 20'000; ++level) text += " D:TUPLE I:0 I:100000 D:REF T:f";
  const size_t before = qx_heapBytesInUse();
  EXPECT_EQ(verdict(assembleBody(text) + std::string(100'000, '\1')), "load:nonpickle");
  EXPECT_LT(qx_heapBytesInUse() - before, 4'000'000u);
}

TEST_F(Malformed, Code) {
  const auto code = [](const std::string& body) { return procedureText(0, body); };
  const std::string head = "D:PROC t:_" + freshGlobalName() + f + "I:0 I:0 I:0 ";
  // With these operands a definition fills six words, or 24 bytes. One skip makes that 7 words and
  // 28 bytes, and endOfFile is not counted, which gives the sizes used below.
  const std::string entry = " D:REF T:f I:0 I:0 D:REF T:f I:0 I:0" + nil + "I:0 I:0 ";
  // The padding puts plenty of bytes behind a negative size or count, so that the refusal is due
  // to the number and not to the input running out.
  const std::string mod = "O:callBI D:BUILTIN t:_ S:'Int.mod' ",
                    padding = " S:'" + std::string(50, '.') + "'";
  // The correct text loads, so the variants that follow are refused for what was changed in them
  // and not for a mistake in the shared parts.
  ASSERT_EQ(verdict(assembleBody(head + "I:28 O:definition I:0 I:7" + entry + "I:0 O:skip O:endOfFile")),
            "loaded");
  collect();
  // Counted after a collection, so that the procedure just loaded does not blur the comparison at
  // the end.
  const size_t blocks = allCodeAreas().size();

  // The first three disagree about length: eight words where 28 bytes are announced, seven where
  // 32 are, and a definition that claims six of seven. Later ones jump outside the code or into
  // the middle of an instruction, or use registers out of range. The Y register 1073741824 is
  // 2^30, whose offset in four-byte words no longer fits in 32 bits.
  expectRefused({
      head + "I:28 O:definition I:0 I:7" + entry + "I:0 O:skip O:skip O:endOfFile",
      head + "I:32 O:definition I:0 I:8" + entry + "I:0 O:skip O:endOfFile",
      head + "I:28 O:definition I:0 I:6" + entry + "I:0 O:skip O:endOfFile",
      head + "I:24 O:skip O:skip O:skip O:skip O:skip O:skip O:endOfFile",
      head + "I:0 O:endOfFile",
      head + "I:-4 O:definition" + padding,
      head + "I:24 O:definition I:0 I:6" + entry + "I:1 I:3 O:endOfFile",
      head + "I:24 O:definition I:0 I:6" + entry + "I:1 I:40000 O:endOfFile",
      head + "I:24 O:definition I:0 I:6" + entry + "I:-1 O:endOfFile",
      "D:PROC t:_" + freshGlobalName() + f + "I:0 I:-1 I:0" + padding,
      "D:PROC t:_" + freshGlobalName() + f + "I:0 I:0 I:10000 I:24 O:definition I:0 I:6" + entry +
          "I:0 O:endOfFile",
      code("O:taskXCont"),
      code("O:branch I:1"),
      code("O:branch I:100"),
      code("O:branch I:-7"),
      code("O:definition I:0 I:0" + f + "I:0 I:0 D:REF T:f I:0 I:0 D:REF T:nil I:0 I:0 I:0"),
      code("O:moveXX I:0 I:10000"),
      code("O:moveXY I:0 I:1073741824"),
      code("O:callX I:0 I:10001"),
      code("O:sendMsgX" + f + "I:0 I:0 I:10001"),
      code("O:getLiteralX" + one + "I:0"),
      code("O:getNumberX" + f + "I:0"),
      code("O:putRecordX" + f + "I:1" + one + "I:0"),
      code("O:matchX I:0 I:2 L:end L:end I:1 I:3 L:end" + f),
      code("O:matchX I:0 I:2 L:end L:end I:1 I:1 L:end" + f),
      code("O:matchX I:0 I:2 L:end L:end I:1 I:0 I:1" + f),
      code("O:matchX I:0 I:2147483649 L:end L:end I:0"),
      code("O:callBI" + f + "I:0 I:0"),
      code(mod + "I:1 I:1 I:0 I:0"),
      code(mod + "I:2 I:1 I:0 I:0 I:10000"),
      code("O:testBI D:BUILTIN t:_ S:'Value.wait' I:1 I:0 I:0 L:end"),
      code("O:fastCall I:0 I:0"),
      code("O:fastCall I:1 D:REF T:p I:0"),
      code("O:setPredicateRef I:1 D:ABSTRENTRY t:cache O:setConstant D:REF T:cache"),
      code("O:debugEntry" + f + one + one + one + "B:255"),
  });
  // A refused load must give its code block back itself, as no collection is requested in between.
  // The last text reaches a debugEntry before it fails, and its breakpoint position has to go too.
  EXPECT_EQ(allCodeAreas().size(), blocks);
  EXPECT_TRUE(BreakpointPositions.empty());
}

TEST_F(Malformed, ANameOfThisSiteIsTakenOnlyOnceIssued) {
  const Root issued = qx_makeName(machine.rootBoard);
  const std::string body = save(issued);
  const uint64_t id = qx_name(issued)->globalName()->id;
  // Spells out a name that claims to come from this very site, with a number of the caller's
  // choice.
  const auto ownName = [](uint64_t claimed) {
    return "D:NAME t:_ S:'' I:" + std::to_string(ownSite->address) +
           " I:" + std::to_string(ownSite->timeStamp) + " I:" + std::to_string(ownSite->pid) +
           " I:" + std::to_string(claimed) + " I:0 I:0";
  };
  EXPECT_EQ(loadText(ownName(id)), issued);
  EXPECT_EQ(verdict(assembleBody(ownName(0))), "load:nonpickle");
  // This number has not been issued yet. Accepting it would occupy the place of the next name to
  // be saved.
  EXPECT_EQ(verdict(assembleBody(ownName(id + 1))), "load:nonpickle");

  // The id that a forged name would have taken.
  const Root next = qx_makeName(machine.rootBoard);
  const std::string nextBody = save(next);
  // The refused attempts used up no number and left no entry, so the next name gets exactly this
  // one and loads as itself.
  EXPECT_EQ(qx_name(next)->globalName()->id, id + 1);
  EXPECT_EQ(load(nextBody), next);
  EXPECT_EQ(load(body), issued);
}

TEST_F(Malformed, DamagedPicklesNeverHarmTheGoodOne) {
  const std::string closure = save(makeRichClosure()), instructions = assembleBody(everyInstructionText());
  collect();

  // No collection comes between these and the good load, so it would meet whatever they had left.
  for (const std::string& body : {instructions, closure}) {
    // Every proper prefix is tried, so the input ends once at each possible point. Whatever had
    // been built by then must not remain.
    for (size_t length = 1; length < body.size(); ++length) {
      ASSERT_EQ(verdict(body.substr(0, length)), "load:nonpickle") << length;
    }
  }
  // The good load has to put a new entry at the head of the table. An unchanged head would mean
  // that it had found an entry left by a cut-off pickle.
  const ProcedureEntry* newest = procedureTable;
  EXPECT_EQ(resultOf(load(closure)), "result(hidden hello 7)");
  EXPECT_NE(procedureTable, newest);
  collect();

  // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
  std::mt19937 random(5);
  int loaded = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string body = round % 2 ? closure : instructions;
    // Changes one to three bytes. The last change, at count 0, writes a value below 44 and the
    // earlier ones any byte, so with a count of 2 there are two arbitrary bytes and one small one.
    for (int count = random() % 3; count >= 0; --count) {
      body[random() % body.size()] = static_cast<char>(random() % (count ? 256 : 44));
    }
    // What does load must be fit for the marshaler and the collector.
    const Root value = load(body);
    if (!value) continue;
    ++loaded;
    save(value);
    collect();
  }
  // Keeps the loop meaningful: if nearly everything were refused, saving and collecting damaged
  // values would hardly be tested.
  EXPECT_GT(loaded, 100);
  collect();
  EXPECT_EQ(resultOf(load(closure)), "result(hidden hello 7)");
}

}  // namespace
