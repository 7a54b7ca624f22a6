// The modules Parser and CompilerSupport, called as the compiler calls them.

#include <gmock/gmock.h>

#include <regex>

#include "code/breakpoints.h"
#include "code/code_area.h"
#include "code/match_table.h"
#include "code/side_records.h"
#include "pickle/pickle.h"
#include "support/config.h"
#include "terms/list.h"
#include "terms/object.h"
#include "tests/emulator/compiler/source_tree.h"
#include "tests/support/host/child_process.h"
#include "tests/support/machine/machine_test.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// A builtin's name and its inputs, and what comes of the call.
struct Row {
  std::string call;
  std::string expected;
};

// Base for the tests of one module, whose name is put before each builtin. Rows run in order on
// the same machine, so what make or a row defines or binds is there for the rows after it.
class ModuleTest : public MachineTest {
 protected:
  explicit ModuleTest(std::string module) : module_(std::move(module)) {}

  // A type error is cut down to "Type at Position".
  std::string ask(const std::string& line) {
    // A line without inputs has no blank; the minimum turns npos into the length, so that the
    // inputs are empty instead of substr throwing.
    const size_t blank = std::min(line.find(' '), line.size());
    const std::string answer = call(module_ + "." + line.substr(0, blank), line.substr(blank));
    // An answer ending in `'Int' 2 nil))` becomes `Int at 2`. Other answers pass through
    // unchanged.
    static const std::regex typeError(R"(error\(kernel\(type .* '(\w+)' (\d) nil\)\))");
    return std::regex_replace(answer, typeError, "$1 at $2");
  }

  void check(std::initializer_list<Row> rows) {
    for (const Row& row : rows) EXPECT_EQ(ask(row.call), row.expected) << row.call;
  }

  // Calls a builtin and names its first output.
  void make(const char* name, const std::string& line) {
    // The answer is not checked, so a call that fails here shows up only where the name is used.
    ask(line);
    define(name, term("Out"));
  }

 private:
  std::string module_;
};

class ParserModuleTest : public ModuleTest {
 protected:
  ParserModuleTest() : ModuleTest("Parser") {
    // The defines option needs a dictionary; the rows that parse successfully all pass this one.
    define("D", heapNew<DictionaryConst>(qx_currentBoard())->term());
  }
};

TEST_F(ParserModuleTest, ArgumentsAndFiles) {
  SourceTree tree;
  tree.write("a.qx", "b");
  // `1#"2"` is joined before parsing and gives the single integer 12. `a` finds a.qx, so the
  // extension may be left out. An unbound option record suspends the call, but an unbound
  // dictionary inside the record is a type error, and so is a record without defines.
  check({
      {"virtualString 1#\"2\" o(defines:D)", "[fInt(12 pos('' 1 0))]#nil"},
      {"file a o(defines:D)", "[fAtom(b pos('./a.qx' 1 0))]#[logInsert('./a.qx')]"},
      {"file b o(defines:D)", "fileNotFound#nil"},
      {"expandFileName \"a\"", "'./a.qx'"},
      {"expandFileName b", "false"},
      {"file f(x) 1", "VirtualString at 1"},
      {"file a#_ 1", "suspended"},
      {"file a _", "suspended"},
      {"file a 1", "ParseOptions at 2"},
      {"file a o(vesk:true)", "ParseOptions at 2"},
      {"file a o(defines:_)", "ParseOptions at 2"},
  });
}

TEST_F(ParserModuleTest, OnlyTrueTurnsAnOptionOn) {
  // The source stays the same, so a different answer can come only from the options.
  const auto parse = [&](const std::string& options) {
    return ask("virtualString 'case a then lex end' o(defines:D " + options + ")");
  };
  EXPECT_THAT(parse("vesk:true"), HasSubstr("parseError"));
  EXPECT_THAT(parse(""), HasSubstr("deprecation warning"));
  // The 1 leaves vesk off, so the source still parses. For allowdeprecated, leaving it out gives a
  // warning, while 1 counts as not true and gives an error.
  EXPECT_THAT(parse("vesk:1 allowdeprecated:true"), HasSubstr("deprecation warning"));
  EXPECT_THAT(parse("allowdeprecated:1"), HasSubstr("deprecation error"));
}

// Builds code the way a compiler would: allocate makes a block of fixed size, and store then
// writes at its cursor, one item after another. The names Block, Main, Table and Ref tie the steps
// together; allocate and newHashTable redefine theirs, so a later call refers to the latest block
// or table.
class AssemblerTest : public ModuleTest {
 protected:
  struct Instruction {
    std::string label;
    std::string name;
    std::vector<std::string> operands = {};  // Calls without their block, in which @word stands for a label.
  };

  AssemblerTest() : ModuleTest("CompilerSupport") {}

  // Names the block Block and its procedure Main.
  CodeArea* allocate(int size, const std::string& globals = "nil") {
    // The builtin has two outputs, so the code packs them in a pair and unifies it with Both, from
    // which Block and Main are taken.
    define("Both", term("_"));
    // The size and the globals go in through x0 and x1, and the two outputs overwrite them there.
    run("putConstant " + std::to_string(size) + " x0; putConstant " + globals +
        " x1; callBI CompilerSupport.allocateCodeBlock x0 x1 x0 x1; putRecord '#' 2 x2; setValue x0; "
        "setValue x1;"
        "putConstant Both x3; unify x2 x3");
    define("Block", RecordView(term("Both"))[0]);
    define("Main", RecordView(term("Both"))[1]);
    return target<CodeArea>("Block");
  }

  template <class T>
  T* target(const char* name) {
    // The cast is unchecked: the caller must ask for the type that the foreign pointer really
    // holds.
    return static_cast<T*>(qx_as<ForeignPointerConst>(term(name))->pointer);
  }

  // Calls a builtin on Block. A table that it makes is named Table.
  void store(const std::string& line) {
    // The block goes in as the first input, so `storeInt 5` becomes `storeInt Block 5`. The line
    // needs at least one input, because without a blank substr would throw.
    const size_t blank = line.find(' ');
    const std::string withBlock = line.substr(0, blank) + " Block" + line.substr(blank);
    // This one has an output, so its answer is not `ok`.
    if (line.starts_with("newHashTable")) return make("Table", withBlock);
    EXPECT_EQ(ask(withBlock), "ok") << line;
  }

  // In two passes, as the compiler does it, and with a collection after every instruction.
  void assemble(const std::vector<Instruction>& code, const std::string& globals) {
    std::map<std::string, int> addresses;
    int size = 0;
    for (const Instruction& instruction : code) {
      // The first pass adds up the sizes, so a label is the word offset of its instruction and may
      // be used before it is defined. Unlabelled instructions share the empty key, which no
      // operand refers to.
      addresses[instruction.label] = size;
      size += std::stoi(ask("getInstructionSize " + instruction.name));
    }
    CodeArea* block = allocate(size, globals);
    for (const Instruction& instruction : code) {
      store("storeOpcode " + ask("getOpcode " + instruction.name));
      for (const std::string& operand : instruction.operands) {
        const size_t at = operand.find('@');
        // A label that no instruction carries makes at() throw, instead of being stored as address
        // 0.
        store(at == operand.npos
                  ? operand
                  : operand.substr(0, at) + std::to_string(addresses.at(operand.substr(at + 1))));
      }
      // A block that is only partly filled must survive a collection too.
      collect();
    }
    // The sizes from the first pass must add up to exactly the words written in the second, or the
    // addresses would be wrong.
    EXPECT_EQ(block->cursor, block->end());
  }

  // Binds Size to a function that counts the pairs of a list, and adds what its last tail is worth.
  void defineSize() {
    const std::string x0 = "storeRegisterIndex 0";
    const std::string x1 = "storeRegisterIndex 1";
    // The definition and the recursive call share this reference, through which the call finds the
    // procedure without reading a register for it.
    make("Ref", "newPredicateRef");
    // Main runs `definition` and unifies the new procedure with its global Size. The body matches
    // on x0: a pair puts its head in x1 and its tail in x0, calls itself on the tail and adds 1;
    // nil and 2.5 give 0; worth(value:N) gives N; anything else gives 1000000000000.
    assemble(
        {
            {"start",
             "definition",
             {x0, "storeLabel @after", "storePredId size 1 pos('size.qx' 3 4) nil 2", "storePredicateRef Ref",
              "storeGRegRef nil"}},
            {"", "skip"},
            {"",
             "matchX",
             {x0, "newHashTable 5 @other", "storeHTRecord Table '|' [2 1] @pair",
              "storeHTScalar Table nil @zero", "storeHTScalar Table 2.5 @zero",
              "storeHTRecord Table worth [value] @worth"}},
            {"pair", "getVarVarXX", {x1, x0}},
            {"", "genFastCall", {"storePredicateRef Ref", "storeInt 2"}},
            {"", "getReturnX", {x0}},
            {"", "inlinePlus1", {x0, x0}},
            {"", "funReturnX", {x0}},
            {"zero", "putConstantX", {"storeNumber 0", x0}},
            {"", "funReturnX", {x0}},
            {"worth", "getVariableX", {x0}},
            {"", "funReturnX", {x0}},
            {"other", "putConstantX", {"storeNumber 1000000000000", x0}},
            {"", "funReturnX", {x0}},
            {"", "endDefinition", {"storeLabel @start"}},
            {"after", "unifyXG", {x0, "storeRegisterIndex 0"}},
            {"", "return"},
        },
        "[Size]");
    // Until Main has run, Size is still unbound.
    run("putConstant Main x0; call x0 0");
  }

  void checkSize() {
    // In the third row two pairs add 2 to 40, which gives 42. In the last, worth(1) has the
    // feature 1 instead of value, so it misses the table and takes the default, plus 1 for the
    // pair.
    const Row rows[] = {
        {"[a b c]", "3"}, {"a|2.5", "1"}, {"a|b|worth(value:40)", "42"}, {"a|worth(1)", "1000000000001"}};
    for (const Row& row : rows) {
      EXPECT_EQ(evaluate("putConstant " + row.call + " x0; putConstant Size x1; call x1 1; getReturn x0"),
                row.expected);
    }
  }
};

TEST_F(AssemblerTest, ARecursiveProcedureWithAMatchTableRuns) {
  defineSize();
  checkSize();
}

TEST_F(AssemblerTest, AnotherEmulatorRunsItFromAPickle) {
  defineSize();
  // Apply obtains the internal module Application, computes 42 as in checkSize and passes it to
  // exit. y0 keeps the module across the call to Size.
  define("Apply", procedure(2, R"(
      allocateL1
      inlineDot x0 'Boot' x0; inlineDot x0 obtain x3
      putConstant true x0; putConstant 'Application' x1; createVariableMove y0 x2; call x3 3
      putConstant a|b|worth(value:40) x0; putConstant Size x1; call x1 1; getReturn x0
      move y0 x1; inlineDot x1 exit x1; deAllocateL1; tailCall x1 1)"));
  const TempDirectory directory;
  ASSERT_EQ(saveToFile(term("init(apply:Apply)"), directory / "size.qxf"), StatusProceed);
  // The result comes back as the exit status, so 42 shows that the code, its match table and its
  // recursive call all survived saving and loading.
  const auto result =
      runProgram({QX_HOME "/platform/win32-i486/emulator.exe", "-init", directory / "size.qxf"});
  EXPECT_EQ(result.status, 42) << result.output << result.errors;
}

TEST_F(AssemblerTest, PointersKeepTheirTargetsAlive) {
  defineSize();
  // This redefines Block, Main and Both, so Block now leads to the empty area and no longer to the
  // code of Size.
  CodeArea* empty = allocate(2);
  // With these names cleared, Ref is the one name left that leads to Size and its code, and Block
  // the one that leads to the empty area.
  for (const char* name : {"Size", "Main", "Both", "Table", "Out"}) define(name, names::unit);
  config.gcCodeCycles = 1;
  collect();
  collect();
  EXPECT_THAT(allCodeAreas(), testing::Contains(empty));
  // The procedure is taken back out of the reference and must still run correctly.
  define("Size", target<CallCache>("Ref")->procedure->term());
  checkSize();
}

TEST_F(AssemblerTest, WordsAndTheirReferences) {
  CodeArea* block = allocate(13);
  for (const char* line :
       {"storeInt ~5", "storeOpcode 224", "storeLabel 0", "storeLabel 1", "storeRegisterIndex 20000",
        "storeRecordArity [2 1 2]", "storePredicateRef unit", "storeLiteral a", "storeCache _",
        "addDebugInfo 'f.qx' 7", "storeConstant V", "storeFeature 1000000000"}) {
    store(line);
  }
  // V is bound after it was stored, so word 10 must still refer to the variable, also after a
  // collection.
  bind("V", "f(1.5)");
  collect();
  const CodeWord* words = block->begin();
  // Labels are stored relative to the last opcode, here at word 1: 0 becomes -1 and 1 becomes 0.
  // The register index is stored times 4, as 80000. The cache takes two words, 8 and 9.
  EXPECT_THAT(std::vector(words, words + 10), ElementsAre(-5, 224, -1, 0, 80000, 5, 0, term("a"), 0, 0));
  EXPECT_EQ(show(words[10]), "f(1.5)");
  EXPECT_EQ(show(words[11]), "1000000000");
  // The end marker lies just past the 13 words of the block.
  EXPECT_EQ(opcodeAt(words + 13), Opcode::endOfFile);
  // The three words that hold terms: the literal, the constant and the feature.
  EXPECT_EQ(block->references().size(), 3U);
  EXPECT_EQ(BreakpointPositions.find(block->begin() + 10)->second.line, 7);
}

TEST_F(AssemblerTest, SideRecords) {
  // Nine words for nine stores: each side record takes up one word, a pointer, so the indices
  // below follow the order of the lines.
  CodeWord* words = allocate(9)->begin();
  make("File", "newNamedName f");
  for (const char* line :
       {"storePredId p [b a] unit [other sited] 9", "storePredId q 3 c(f 1 2) [other] 0",
        "storeGenCallInfo 4 true m false 2", "storeApplMethInfo m [a]", "storeGRegRef [x(1) g(2) y(3)]",
        "storeLocation [x(9999) any(0)]#[x(5)]", "storeBuiltinname 'Space.'#new", "newHashTable 5 7",
        "storePredId r 0 pos(File 1 2) nil 0"}) {
    store(line);
  }
  // Puts the fields in a list, so that one string compares the whole entry.
  const auto describe = [](const ProcedureEntry* entry) {
    return show(qx_makeList({entry->name, entry->arityWord.featureList(), entry->file,
                             qx_makeSmallInt(entry->line), qx_makeSmallInt(entry->column),
                             qx_makeBool(entry->sited), qx_makeSmallInt(entry->maxX)}));
  };
  EXPECT_EQ(describe(pointerOperand<ProcedureEntry>(words, 0)), "[p [a b] '' 0 ~1 true 9]");
  EXPECT_EQ(describe(pointerOperand<ProcedureEntry>(words, 1)), "[q [1 2 3] f 1 2 false 0]");
  EXPECT_EQ(describe(qx_as<ProcedureConst>(term("Main"))->entry),
            "[toplevelAbstraction nil '' 0 ~1 false ~1]");

  using testing::FieldsAre;
  using enum GRegisterList::Kind;
  EXPECT_THAT(*pointerOperand<GenCallInfo>(words, 2),
              FieldsAre(4, true, false, term("m"), ArityWord::tuple(2)));
  EXPECT_EQ(show(pointerOperand<MethodInfo>(words, 3)->arity.featureList()), "[a]");
  const auto copy = [](auto span) { return std::vector(span.begin(), span.end()); };
  EXPECT_THAT(copy(pointerOperand<GRegisterList>(words, 4)->entries()),
              ElementsAre(FieldsAre(1, X), FieldsAre(2, G), FieldsAre(3, Y)));
  // The labels x and any are both accepted. 9999 is the highest index allowed here; 10000 is
  // refused in the next test.
  EXPECT_THAT(copy(pointerOperand<ArgLocations>(words, 5)->inputs()), ElementsAre(9999, 0));
  EXPECT_THAT(copy(pointerOperand<ArgLocations>(words, 5)->outputs()), ElementsAre(5));
  EXPECT_EQ(pointerOperand<BuiltinConst>(words, 6), findBuiltin("Space.new"));
  // The requested size 5 is rounded up to 8, a power of two.
  EXPECT_EQ(pointerOperand<MatchTable>(words, 7)->size(), 8U);
  // The file may be a name instead of an atom, and the entry keeps that very name.
  EXPECT_EQ(pointerOperand<ProcedureEntry>(words, 8)->file, term("File"));
}

TEST_F(AssemblerTest, ACallThatRaisesOrWaitsWritesNothing) {
  // The table takes one of the two words. The other stays free, so the calls below are refused for
  // their inputs and not for lack of room.
  CodeArea* block = allocate(2);
  store("newHashTable 0 0");
  const auto error = [](const std::string& what) { return "error(assembler(" + what + "))"; };
  // Positions count Block as the first input. A foreign pointer to the wrong kind of thing is
  // refused like any other wrong type. The register index 1073741824 is 2^30, which times 4 would
  // no longer fit in 32 bits.
  check({
      {"getOpcode 'QXERROR'", error("unknownInstruction 'QXERROR'")},
      {"getInstructionSize true", "Atom at 1"},
      {"allocateCodeBlock ~1 no", error("illegalCodeBlockSize ~1")},
      {"allocateCodeBlock 9999999999 nil", error("illegalCodeBlockSize 9999999999")},
      {"allocateCodeBlock 1 a|_", "List at 2"},
      {"storeOpcode Block 225", error("unknownInstruction 225")},
      {"storeOpcode Block ~1", error("unknownInstruction ~1")},
      {"storeOpcode Table 1", "ForeignPointer at 1"},
      {"storeNumber Block a", "Int at 2"},
      {"storeLiteral Block 1", "Literal at 2"},
      {"storeFeature Block 1.0", "Feature at 2"},
      {"storeBuiltinname Block \"a\"", error("builtinUndefined [97]")},
      {"storeRegisterIndex Block ~1", error("registerIndexOutOfRange ~1")},
      {"storeRegisterIndex Block 1073741824", error("registerIndexOutOfRange 1073741824")},
      {"storePredicateRef Block Block", "ForeignPointer at 2"},
      {"storeRecordArity Block ~1", "RecordArity at 2"},
      {"storeRecordArity Block [a 1.0]", "RecordArity at 2"},
      {"storePredId Block p 0 pos(f 1) nil 0", "Coordinates at 4"},
      {"storePredId Block p 0 pos(\"f\" 1 2) nil 0", "Coordinates at 4"},
      {"storePredId Block p 0 pos(f _ 2) nil 0", "suspended"},
      {"storePredId Block p 0 unit a|_ 0", "suspended"},
      {"storePredId Block p 0 unit a 0", "List at 5"},
      {"storeGenCallInfo Block 0 true m 'true' 0", "Bool at 5"},
      {"newHashTable Block 1073741825 0", error("illegalCodeBlockSize 1073741825")},
      {"storeHTScalar Block Block a 0", "ForeignPointer at 2"},
      {"storeHTScalar Block Table f(x) a", "Int at 4"},
      {"storeHTScalar Block Table f(x) 0", "NumberOrLiteral at 3"},
      {"storeHTRecord Block Table f nil a", "NonemptyRecordArity at 4"},
      {"storeGRegRef Block [z(1)]", "RegisterList at 2"},
      {"storeGRegRef Block x(1)|_", "RegisterList at 2"},
      {"storeGRegRef Block [y(~1)]", error("registerIndexOutOfRange [y(~1)]")},
      {"storeLocation Block nil#[x(10000)]", error("registerIndexOutOfRange nil#[x(10000)]")},
      {"storeLocation Block [x(a)]#nil", "Location at 2"},
      {"storeLocation Block f(nil nil)", "Location at 2"},
  });
  // The cursor has not moved since the table was stored, not even for calls that suspended or
  // found their error in a late input.
  EXPECT_EQ(block->cursor, block->begin() + 1);
  EXPECT_EQ(target<MatchTable>("Table")->entryCount(), 0U);
}

TEST_F(AssemblerTest, NothingIsWrittenPastTheBlock) {
  const CodeArea* empty = allocate(0);
  EXPECT_EQ(opcodeAt(empty->begin()), Opcode::endOfFile);
  EXPECT_TRUE(qx_as<ProcedureConst>(term("Main"))->gRegisters().empty());
  EXPECT_THAT(ask("storeInt Block 1"), HasSubstr("illegalCodeBlockSize"));

  CodeArea* block = allocate(1);
  // A cache needs two words and one is left, so nothing may be written; the next store shows that
  // the word is still free.
  EXPECT_THAT(ask("storeCache Block _"), HasSubstr("illegalCodeBlockSize"));
  store("storeInt 1");
  // The block is now full. addDebugInfo is refused as well, though it writes no word, because no
  // instruction can follow at the cursor.
  for (const char* line :
       {"storeOpcode Block 1", "storeInt Block 1", "storeLabel Block 1", "newHashTable Block 1 1",
        "storePredId Block p 0 unit nil 0", "storeGenCallInfo Block 0 true m true 0",
        "storeApplMethInfo Block m 0", "addDebugInfo Block f 1"}) {
    EXPECT_THAT(ask(line), HasSubstr("illegalCodeBlockSize")) << line;
  }
  // The refused calls must leave the end marker as it was.
  EXPECT_EQ(opcodeAt(block->end()), Opcode::endOfFile);
}

TEST_F(AssemblerTest, QuestionsAboutValues) {
  make("Named", "newNamedName zz");
  make("Copyable", "newCopyableName c");
  make("Ref", "newPredicateRef");
  make("CopyableRef", "newCopyablePredicateRef");
  // Four kinds of chunk, made directly on the heap. The arity comes from a different place in
  // each: the chunk's record, the class's description, the object's unfree features, and none for
  // a dictionary.
  define("Chunk", heapNew<ChunkConst>(qx_currentBoard(), term("f(x b:y)"))->term());
  define("Dictionary", heapNew<DictionaryConst>(qx_currentBoard())->term());
  auto* cls = heapNew<ClassRecord>(qx_currentBoard());
  cls->description = term("c(d:1)");
  cls->unfreeFeatures = term("f(shared:1)");
  define("Class", cls->term());
  define("Object", makeObject(0, 0, cls, qx_currentBoard())->term());
  // isLocalDet answers false for an unbound variable where isBuiltin waits. It is asked again
  // after the suspended call, which must have left V unbound.
  check({
      {"featureLess 1000000000 a", "true"},
      {"featureLess a a", "false"},
      {"featureLess Named a", "true"},
      {"featureLess a 1.0", "Feature at 2"},
      {"concatenateAtomAndInt x ~3", "'x-3'"},
      {"chunkArity Chunk", "[1 b]"},
      {"chunkArity Class", "[d]"},
      {"chunkArity Object", "[shared]"},
      {"chunkArity Dictionary", "nil"},
      {"chunkArity f(x)", "Chunk at 1"},
      {"isBuiltin $Space.new", "true"},
      {"isBuiltin $Parser.file", "false"},
      {"isBuiltin a", "false"},
      {"isCopyableName Copyable", "true"},
      {"isCopyableName Named", "false"},
      {"isUniqueName unit", "true"},
      {"isUniqueName Named", "false"},
      {"isCopyablePredicateRef Ref", "false"},
      {"isCopyablePredicateRef CopyableRef", "true"},
      {"isLocalDet f(_)", "true"},
      {"isLocalDet V", "false"},
      {"isBuiltin V", "suspended"},
      {"isLocalDet V", "false"},
      {"nameVariable W 'Width'", "ok"},
  });
  // W is still unbound; what is shown is the print name it was given, in place of `_`.
  EXPECT_EQ(show("W"), "Width");
}

}  // namespace
