// Values to bytes and back.

#include <gmock/gmock.h>

#include "code/breakpoints.h"
#include "code/side_records.h"
#include "machine/distribution_hooks.h"
#include "machine/unify.h"
#include "machine/variable.h"
#include "pickle/export_check.h"
#include "pickle/global_names.h"
#include "pickle/marshaler.h"
#include "pickle/pickle_stream.h"
#include "pickle/site.h"
#include "pickle/unmarshaler.h"
#include "terms/printer.h"
#include "tests/emulator/pickle/pickle_test.h"

using namespace std::string_literals;

namespace {

using Marshal = PickleTest;

std::string contentsOf(PickleStream& stream) {
  stream.endWrite();
  std::string bytes;
  stream.forEachPiece([&](auto piece) { return bytes.append(piece.begin(), piece.end()), true; });
  return bytes;
}

// Gives the bytes of the term alone, so the expected strings start with its tag, while the bodies
// from save() start with the version. textMode is set before the term is written.
std::string written(TermWord term, bool textMode = false) {
  PickleStream stream;
  stream.textMode = textMode;
  writeRootTerm(term, stream);
  return contentsOf(stream);
}

// A number goes out in groups of seven bits, the lowest first, and the high bit of a byte says
// that more follow. As 32 bits, -1 is four groups of ones, 0xFF each, then the last four bits,
// 0x0F. -134217728 already goes out as a BIGINT: the length 10, then the digits with ~ for the
// minus.
TEST_F(Marshal, WritesTheKnownBytes) {
  EXPECT_EQ(written(integer(-1)), "\1\xFF\xFF\xFF\xFF\x0F");
  EXPECT_EQ(written(integer(-134217728)), "\2\12~134217728");
  // The low word 0 comes first, then the high word 0x3FF00000 as 80 80 C0 FF 03. The suffix s
  // keeps the zero bytes, at which a plain literal would end when made into a string.
  EXPECT_EQ(written(qx_makeFloat(1.0)), "\3\0\x80\x80\xC0\xFF\3"s);
  // The arity goes first, as a list of the features, then the label, then the fields. Labels count
  // the nodes in the order of writing: record 0, pair 1, a 2, nil 3, f 4.
  EXPECT_EQ(written(qx_makeRecord(atom("f"), {{atom("a"), integer(1)}})),
            "\7\0\x09\1\4\2\1a\4\3\3nil\4\4\1f\1\1"s);
  EXPECT_EQ(written(qx_makeList({integer(1), integer(2)})), "\x09\0\1\1\x09\1\1\2\4\2\3nil"s);
  EXPECT_EQ(written(qx_makeTuple(atom("f"), {atom("f"), names::unit})), "\x08\0\2\4\1\1f\x0A\1\6\2\4unit"s);
}

TEST_F(Marshal, WritesTheTextForm) {
  EXPECT_EQ(written(qx_makeTuple(atom("f"), {integer(1), atom("")}), true),
            " #:(\n D:TUPLE t:0 I:2 D:ATOM t:1 S:f D:SMALLINT I:1 D:ATOM t:2 S:'' #:)\n");
  EXPECT_EQ(
      written(qx_makeList({integer(1L << 40), atom("nil")}), true),
      " #:(\n D:LIST t:0 #:(\n D:BIGINT S:1099511627776 #:)\n #:(\n D:LIST t:1 D:ATOM t:2 S:nil D:REF T:2"
      " #:)\n #:)\n");
  // The name gets its global name when it is written, so the text has to be made before
  // globalName() is read.
  const TermWord name = qx_makeNamedName("N");
  const std::string text = written(name, true);
  EXPECT_EQ(text, " D:NAME t:0 S:N #:GNAMESTART\n I:" + std::to_string(ownSite->address) +
                      " I:" + std::to_string(ownSite->timeStamp) + " I:" + std::to_string(ownSite->pid) +
                      " I:" + std::to_string(qx_name(name)->globalName()->id) + " I:0 I:0 #:GNAMEEND\n");
}

TEST_F(Marshal, ReadsWhatOtherWritersMayWrite) {
  const std::string f = " D:ATOM t:f S:f ", nil = " D:ATOM t:nil S:nil ";
  // The fourth row lists the features as b, a, 5 and the values as 1, 2, 3, so the reader has to
  // sort them into f(5:3 a:2 b:1). In the seventh the labels are -1 and the reader counts by
  // itself: the tuple is node 0 and g is node 1, which REF 1 names.
  const std::pair<std::string, std::string> cases[] = {
      {"D:SMALLINT I:200000000", "200000000"},
      {"D:BIGINT S:7", "7"},
      {"D:BIGINT S:'~1.5'", "~1.5"},
      {"D:RECORD t:_ D:LIST t:_ D:ATOM t:_ S:b D:LIST t:_ D:ATOM t:_ S:a D:LIST t:_ D:SMALLINT I:5" + nil +
           f + "D:SMALLINT I:1 D:SMALLINT I:2 D:SMALLINT I:3",
       "f(5:3 a:2 b:1)"},
      {"D:RECORD t:_ D:LIST t:_ D:SMALLINT I:2 D:LIST t:_ D:SMALLINT I:1" + nil + f + "D:REF T:f D:REF T:nil",
       "f(nil f)"},
      {"D:TUPLE t:_ I:2 D:ATOM t:_ S:'|' D:SMALLINT I:1" + nil, "[1]"},
      {"D:TUPLE I:-1 I:2 D:ATOM I:-1 S:g D:REF I:1 D:REF_DEBUG I:1 I:99", "g(g g)"},
      {"D:EXTENSION I:77 D:EXTENSION I:78" + f, "f"},
      {f + "B:255 D:PORT", "f"},
      {"D:FSETVALUE D:LIST t:_ D:SMALLINT I:1 D:LIST t:_ D:TUPLE t:_ I:2 D:ATOM t:_ S:'#' D:SMALLINT I:3 "
       "D:SMALLINT I:900" +
           nil,
       "{1 3#900}#899"},
  };
  for (const auto& [text, printed] : cases) {
    const TermWord value = loadText(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(qx_termText(value), printed);
    EXPECT_EQ(qx_termText(load(save(value))), printed);
  }
  // A tuple with the label '|' and width 2 has to become a real pair, which the printed [1] alone
  // might not show. The index 5 depends on the order of the rows.
  EXPECT_TRUE(qx_isPair(loadText(cases[5].first)));
}

TEST_F(Marshal, BitAndByteStringsCrossBlocks) {
  std::string bytes = "D:EXTENSION I:3 I:5000", bits = "D:EXTENSION I:2 I:9 B:255 B:1";
  for (int index = 0; index < 5000; ++index) bytes += " B:" + std::to_string(index * 7);
  for (const std::string& text : {bytes, bits}) EXPECT_EQ(save(loadText(text)), assembleBody(text));
}

TEST_F(Marshal, KeepsCyclesAndSharing) {
  // The variable stands for the list before the list exists. Unifying them closes the cycle, so
  // the tail of the second pair is the first pair.
  const TermWord loop = qx_makeVariable();
  const TermWord shared = qx_makeTuple(atom("s"), {qx_makeFloat(0.5)});
  qx_unifyTerms(loop, qx_makeList({shared, shared}, loop));

  const TermWord first = load(save(loop));
  const TermWord second = qx_tail(first);
  EXPECT_EQ(qx_tail(second), first);
  // Both heads have to be one tuple after the load, though not the old `shared`: a tuple is
  // written without a global name by which the load could find it.
  EXPECT_EQ(qx_head(first), qx_head(second));
  EXPECT_NE(qx_head(first), shared);
  EXPECT_EQ(qx_termText(qx_head(first)), "s(0.5)");
}

// Handling such a chain with one C++ call inside another for each level would use up the stack.
// The links put the next value in a pair, a tuple, a record, a dictionary and the G registers of a
// closure.
TEST_F(Marshal, MillionDeepChainsRoundTrip) {
  ProcedureEntry* entry = qx_as<ProcedureConst>(makeRichClosure())->entry;
  const std::pair<int, std::function<TermWord(TermWord)>> links[] = {
      {1'000'000, [](TermWord next) { return qx_makePair(next, atoms::nil); }},
      {1'000'000,
       [](TermWord next) {
         return qx_makeTuple(atoms::hash, {next, atoms::nil});
       }},
      {1'000'000, [arity = ArityWord::of({&atoms::on, 1})](
                      TermWord next) { return qx_makeRecord(atoms::op, arity, &next); }},
      {100'000,
       [](TermWord next) {
         auto* dictionary = heapNew<DictionaryConst>(machine.rootBoard);
         dictionary->safe = true;
         dictionary->put(atoms::nil, next);
         return dictionary->term();
       }},
      {30'000,
       [&](TermWord next) {
         ProcedureConst* closure = ProcedureConst::make(entry, machine.rootBoard);
         // The registers all hold the same next closure. Were it written out again for both of
         // them, the body would double with each level.
         std::ranges::fill(closure->gRegisters(), next);
         return closure->term();
       }},
  };
  for (const auto& [depth, link] : links) {
    TermWord chain = atoms::nil;
    for (int count = 0; count < depth; ++count) chain = link(chain);
    const std::string body = save(chain);
    ASSERT_GT(body.size(), depth);
    // EXPECT_EQ would print both bodies on a failure, and they can be megabytes long.
    EXPECT_TRUE(save(load(body)) == body);
  }
}

TEST_F(Marshal, ProceduresNestInCodeToAnyDepth) {
  constexpr int Depth = 20'000;
  std::string text;
  // The callee is an operand of the call, so its whole text stands between the opcode and I:3. The
  // heads therefore open from the outside in, and the tails close from the inside out around the
  // procedure that gives 7.
  for (int level = 0; level < Depth; ++level) text += procedureHead(1) + "O:marshalledFastCall";
  text += procedureText(1, "O:getNumberX D:SMALLINT I:7 I:0 O:return");
  for (int level = 0; level < Depth; ++level) text += "I:3" + ProcedureTail;
  const std::string body = save(loadText(text));
  // Nothing holds the loaded procedures, so the next load has to build them again instead of
  // finding them by their global names.
  collect();
  EXPECT_EQ(resultOf(load(body)), "7");
}

TEST_F(Marshal, IdentitiesLastAsLongAsTheirValues) {
  Root closure = makeRichClosure();
  const std::string body = save(closure);
  EXPECT_EQ(load(body), closure);
  collect();
  EXPECT_EQ(load(body), closure);

  const uint32_t oldEntry = toWord(qx_as<ProcedureConst>(closure)->entry);
  closure = 0;
  collect();
  closure = load(body);
  EXPECT_NE(toWord(qx_as<ProcedureConst>(closure)->entry), oldEntry);
  EXPECT_EQ(resultOf(closure), "result(hidden hello 7)");
  EXPECT_EQ(load(body), closure);
}

TEST_F(Marshal, NamesKeepOrLoseTheirIdentityByKind) {
  // The numbers of a NAME are its global name: address, time stamp and pid of the site, then the
  // id and two more. Another pid or another fifth number gives another name. A COPYABLENAME
  // carries no such numbers, so two loads give two names.
  const std::string named = "D:NAME t:_ S:N I:1 I:2 I:3 I:1 I:0 I:0", copyable = "D:COPYABLENAME t:_ S:C";
  const TermWord name = loadText(named);
  EXPECT_NE(loadText("D:NAME t:_ S:N I:1 I:2 I:4 I:1 I:0 I:0"), name);
  EXPECT_NE(loadText("D:NAME t:_ S:N I:1 I:2 I:3 I:1 I:1 I:0"), name);
  EXPECT_NE(loadText(copyable), loadText(copyable));

  const TermWord plain = loadText("D:NAME t:_ S:'' I:1 I:2 I:3 I:2 I:0 I:0");
  ASSERT_TRUE(qx_literal(plain)->isPlainName());
  const GName plainName = *qx_name(plain)->globalName();
  collect();
  collect();
  EXPECT_EQ(gnameFind(&plainName), 0u);
  // The named name is still there after two collections, although no Root holds it.
  EXPECT_EQ(loadText(named), name);

  // The sites of the oldest version have a port.
  const TermWord old = load("\0031#0\5\0\1N\1\x34\x12\2\3\1\0\0"s);
  // The port is two plain bytes between the address and the time stamp, the lower first: 34 12
  // gives 0x1234.
  EXPECT_EQ(qx_name(old)->globalName()->site->port, 0x1234);
  EXPECT_EQ(qx_name(old)->globalName()->site->pid, 3u);
}

// Each load of the code makes a new copyable name, and with it the arity of the record that the code builds,
// which lives as long as the code.
TEST_F(Marshal, LoadedCodeKeepsTheArityOfTheRecordThatItBuilds) {
  config.gcCodeCycles = 1;  // Every collection frees the code that it does not reach.
  define("N", qx_makeCopyableName("kept"));
  const std::string body = save(procedure(1, "putRecordX r [N] x1; setConstant nil; unify x0 x1; return"));
  define("N", atoms::nil);
  collect();  // The procedure is gone, so its global name is unknown to the load.
  const Root loaded = load(body);
  const std::string built = resultOf(loaded);
  collect();
  // These take the place of an arity that has been freed by mistake.
  for (int other = 0; other < 1000; ++other)
    qx_makeRecord(atom("r"), {{qx_makeCopyableName("other"), atoms::nil}});
  collect();
  EXPECT_EQ(resultOf(loaded), built);
  EXPECT_THAT(built, testing::HasSubstr("kept"));
}

TEST_F(Marshal, NewCodeMayReferIntoCodeThatIsSkipped) {
  // The first procedure defines an inner one through a predicate reference, and a constant.
  const std::string known = procedureText(1, R"(
      l:inner O:definition I:1 L:after D:REF T:p I:0 I:1 D:REF T:p I:0 I:0 D:REF T:nil I:1 I:1 D:ABSTRENTRY t:inner I:0
        O:getRecordX D:ATOM t:_ S:inner I:0 I:1 I:0  O:unifyValueX I:1  O:return  O:endDefinition L:inner
      l:after O:putConstantX D:LIST t:constant D:SMALLINT I:5 D:REF T:nil I:1
      O:unifyXX I:0 I:1 O:return)");
  // Puts [5] into x1 and calls inner, which binds x0 to inner(x1). Both references lead to nodes
  // that the text of `known` defines.
  const std::string caller =
      procedureText(1, "O:putConstantX D:REF T:constant I:1 O:fastTailCall I:1 D:REF T:inner I:0");
  const Root first = loadText(known);
  EXPECT_EQ(resultOf(first), "[5]");

  // `first` is alive, so the load finds it by its global name and skips its code. The labels
  // defined in there still have to be entered, or the caller's references to constant and inner
  // would lead nowhere.
  const TermWord both = loadText("D:LIST t:_" + known + caller);
  EXPECT_EQ(qx_head(both), first);
  EXPECT_EQ(resultOf(qx_tail(both)), "inner([5])");
}

TEST_F(Marshal, CallsThatRewroteThemselvesTravelWithTheirCallee) {
  const std::string text = procedureText(
      1, "O:marshalledFastCall" + procedureText(1, "O:getNumberX D:SMALLINT I:7 I:0 O:return") + "I:3");
  const Root procedure = loadText(text);
  // Has to be taken before the run, which turns marshalledFastCall into fastTailCall in the code
  // itself. The second save has to write the old form again, with the callee inside the call.
  const std::string before = save(procedure);
  EXPECT_EQ(resultOf(procedure), "7");
  ASSERT_EQ(opcodeAt(qx_as<ProcedureConst>(procedure)->entry->code), Opcode::fastTailCall);
  EXPECT_EQ(save(procedure), before);
}

TEST_F(Marshal, AnUnknownBuiltinIsNilOrFails) {
  testing::internal::CaptureStderr();
  const TermWord list = loadText("D:LIST t:_ D:BUILTIN t:gone S:'No.such' D:LIST t:_ D:REF T:gone" +
                                 procedureText(0, "O:callBI D:REF T:gone I:0 I:0 O:return"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("Builtin 'No.such' not in table."));
  EXPECT_EQ(qx_head(list), atoms::nil);
  EXPECT_EQ(qx_head(qx_tail(list)), atoms::nil);
  // As a term the missing builtin reads as nil, but an instruction needs a pointer to a
  // BuiltinConst, so the word after the opcode gets the common unknown builtin.
  const CodeWord* code = qx_as<ProcedureConst>(qx_tail(qx_tail(list)))->entry->code;
  EXPECT_EQ(pointerOperand<BuiltinConst>(code, 1), qx_unknownBuiltin());
}

TEST_F(Marshal, LoadedDebugEntriesTakeBreakpoints) {
  const auto* procedure = qx_as<ProcedureConst>(loadText(procedureText(
      0, "O:debugEntry D:ATOM t:_ S:'a.qx' D:SMALLINT I:12 D:SMALLINT I:0 D:REF T:p O:return")));
  const auto position = BreakpointPositions.find(procedure->entry->code);
  ASSERT_NE(position, BreakpointPositions.end());
  EXPECT_EQ(position->second.file, atom("a.qx"));
  EXPECT_EQ(position->second.line, 12);
}

TEST_F(Marshal, TellsNogoodsFromResources) {
  Board* root = machine.rootBoard;
  // Each call loads a procedure of its own, since procedureText takes a fresh global name. A
  // change to one entry therefore does not reach the other rows.
  const auto procedureAfter = [&](const char* body, auto change) {
    auto* procedure = qx_as<ProcedureConst>(loadText(procedureText(0, body)));
    change(*procedure->entry);
    return procedure->term();
  };
  auto* sitedClass = heapNew<ClassRecord>(root);
  sitedClass->set(ClassFlag::Sited);
  const TermWord nogoods[] = {
      heapNew<ArrayConst>(root, 0, 0u)->term(),
      heapNew<DictionaryConst>(root)->term(),
      heapNew<ForeignPointerConst>(nullptr)->term(),
      builtinCache.load,
      sitedClass->term(),
      procedureAfter("O:return", [](ProcedureEntry& entry) { entry.sited = true; }),
      procedureAfter("O:return", [](ProcedureEntry& entry) { entry.code = CodeArea::make(8)->begin(); }),
      procedureAfter(
          "O:fastCall I:1 D:ABSTRENTRY t:_ I:0",
          [](ProcedureEntry& entry) { pointerOperand<CallCache>(entry.code, 1)->copyable = false; }),
  };
  for (const TermWord nogood : nogoods)
    EXPECT_EQ(save(qx_makeList({nogood})), "save:nogoods") << qx_termText(nogood);

  const TermWord cell = heapNew<CellConst>(root, atoms::nil)->term();
  const TermWord port = heapNew<PortConst>(root, atoms::nil)->term();
  const TermWord proxy = heapNew<Tertiary>(ConstKind::Resource, root)->term();
  for (const TermWord resource : {cell, port, proxy, heapNew<LockConst>(root)->term(), qx_makeVariable()}) {
    EXPECT_EQ(save(qx_makeList({resource})), "save:resources") << qx_termText(resource);
  }

  const TermWord set = loadText("D:FSETVALUE D:ATOM t:_ S:nil");
  // This setting moves cells and sets to the nogoods, while a port stays a resource.
  config.kelmirMinimal = true;
  EXPECT_EQ(save(cell), "save:nogoods");
  EXPECT_EQ(save(set), "save:nogoods");
  EXPECT_EQ(save(port), "save:resources");
}

TEST_F(Marshal, TheExportCheckMarksVariablesOrRaises) {
  distributionHooks.triggerVariable = [](TermWord*) { return false; };
  distributionHooks.marshalVariable = [](TermWord*, MarshalStream*) { return true; };
  const TermWord open = qx_makeFreshRecord(atom("f"), ArityWord::tuple(1));
  const TermWord withCell = qx_makePair(heapNew<CellConst>(machine.rootBoard, atoms::nil)->term(), open);

  EXPECT_EQ(exportCheck(withCell), StatusProceed);
  EXPECT_EQ(qx_listToVector(collectExportResources(withCell)), std::vector{RecordView(open)[0]});
  EXPECT_FALSE(config.kelmirMinimal);

  config.kelmirMinimal = true;
  EXPECT_EQ(keyOf(exportCheck(withCell)), "export:nogoods");
  // The cell has raised the error, and the variable in the same term must stay unmarked.
  EXPECT_TRUE(qx_isFreeVar(qx_deref(RecordView(open)[0])));
  const TermWord name = qx_makeName(machine.rootBoard);
  EXPECT_EQ(exportCheck(qx_makePair(name, open)), StatusProceed);
  EXPECT_TRUE(qx_varObject(qx_deref(RecordView(open)[0]))->isExported());
  // The check writes nothing, so it must not give the name a global name.
  EXPECT_FALSE(qx_name(name)->globalName());
}

}  // namespace
