// The module records, as programs and the loader of compiled code find them.
#include "builtins/registry.h"
#include "support/characters.h"
#include "terms/list.h"
#include "tests/support/machine/machine_test.h"

namespace {

// Each builtin as name/inputs/outputs, in the order of the record.
const std::pair<const char*, const char*> Signatures[] = {
    {"Array", "get/2/1 high/1/1 is/1/1 low/1/1 new/3/1 put/3/0"},
    {"Atom", "is/1/1 toString/1/1"},
    {"Bool", "and/2/1 is/1/1 not/1/1 or/2/1"},
    {"Cell", "access/1/1 assign/2/0 exchangeFun/2/1 is/1/1 new/1/1"},
    {"Chunk", "is/1/1 new/1/1"},
    {"Class", "is/1/1 isLocking/1/1 isSited/1/1 new/3/1"},
    {"Dictionary",
     "clone/1/1 condGet/3/1 entries/1/1 get/2/1 is/1/1 isEmpty/1/1 items/1/1 keys/1/1 markSafe/1/0 "
     "member/2/1 "
     "new/0/1 put/3/0 remove/2/0 removeAll/1/0 toRecord/2/1"},
    {"Int", "+1/1/1 -1/1/1 div/2/1 is/1/1 mod/2/1 toFloat/1/1 toString/1/1"},
    {"Object",
     ",/2/0 <-/2/0 @/1/1 copyRecord/1/1 getClass/1/1 is/1/1 new/3/0 newObject/1/1 ooExch/2/1 ooGetLock/1/0 "
     "send/3/0"},
    {"Port", "is/1/1 new/1/1 send/2/0"},
    {"Time", "alarm/2/0 delay/1/0 time/0/1"},
    {"Value",
     "!!/1/1 ./2/1 </2/1 =/2/0 =</2/1 ==/2/1 >/2/1 >=/2/1 \\=/2/1 byNeed/1/1 byNeedDot/2/1 condSelect/3/1 "
     "future/1/1 hasFeature/2/1 isDet/1/1 isFree/1/1 isFuture/1/1 isKinded/1/1 max/2/1 min/2/1 "
     "nameVariable/2/0 status/1/1 toVirtualString/3/1 type/1/1 wait/1/0 waitOr/2/0 waitQuiet/1/0"},
    {"System",
     "eq/2/1 gcDo/0/0 nbSusps/1/1 onToplevel/0/1 print/1/0 printError/1/0 printInfo/1/0 printName/1/1 "
     "show/1/0 "
     "showError/1/0 showInfo/1/0"},
    {"BitArray",
     "card/1/1 clear/2/0 clone/1/1 complementToList/1/1 conj/2/0 disj/2/0 disjoint/2/1 high/1/1 is/1/1 "
     "low/1/1 new/2/1 nimpl/2/0 set/2/0 test/2/1 toList/1/1"},
    {"BitString", "conj/2/1 disj/2/1 get/2/1 is/1/1 make/2/1 nega/1/1 put/3/1 toList/1/1 width/1/1"},
    {"ByteString",
     "append/2/1 cmp/2/1 get/2/1 is/1/1 make/1/1 slice/3/1 strchr/3/1 toString/1/1 toStringWithTail/2/1 "
     "width/1/1"},
    {"Char",
     "is/1/1 isAlNum/1/1 isAlpha/1/1 isCntrl/1/1 isDigit/1/1 isGraph/1/1 isLower/1/1 isPrint/1/1 "
     "isPunct/1/1 isSpace/1/1 isUpper/1/1 isXDigit/1/1 toAtom/1/1 toLower/1/1 toUpper/1/1 type/1/1"},
    {"Exception", "raise/1/0 raiseError/1/0"},
    {"Float",
     "//2/1 acos/1/1 asin/1/1 atan/1/1 atan2/2/1 ceil/1/1 cos/1/1 exp/1/1 fPow/2/1 floor/1/1 is/1/1 log/1/1 "
     "round/1/1 sin/1/1 sqrt/1/1 tan/1/1 toInt/1/1 toString/1/1"},
    {"ForeignPointer", "is/1/1 toInt/1/1"},
    {"List", "toRecord/2/1"},
    {"Literal", "is/1/1"},
    {"Lock", "is/1/1 new/0/1"},
    {"Name", "is/1/1 new/0/1 newUnique/1/1"},
    {"Number", "*/2/1 +/2/1 -/2/1 abs/1/1 is/1/1 ~/1/1"},
    {"Procedure", "apply/2/0 arity/1/1 is/1/1"},
    {"Record",
     "^/2/1 adjoin/2/1 adjoinAt/3/1 adjoinList/2/1 arity/1/1 aritySublist/2/1 clone/1/1 hasLabel/1/1 is/1/1 "
     "isC/1/1 label/1/1 make/2/1 monitorArity/3/0 tellRecord/2/0 tellRecordSize/3/0 test/3/1 "
     "testFeature/2/2 testLabel/2/1 toDictionary/1/1 waitOr/1/1 width/1/1 widthC/2/0"},
    {"String", "is/1/1 toAtom/1/1 toFloat/1/1 toInt/1/1"},
    {"Thread",
     "create/1/0 getPriority/1/1 injectException/2/0 is/1/1 isSuspended/1/1 preempt/1/0 resume/1/0 "
     "setPriority/2/0 state/1/1 suspend/1/0 this/0/1"},
    {"Tuple", "is/1/1 make/2/1"},
    {"Unit", "is/1/1"},
    {"VirtualString", "is/1/1 length/2/1 toByteString/3/1"},
    {"Application", "exit/1/0"},
    {"Browser",
     "addr/1/1 chunkArity/1/1 chunkWidth/1/1 deepFeed/2/0 getTermSize/3/1 getsBoundB/2/0 recordCIsVarB/1/1"},
    {"Debug",
     "breakpoint/0/0 breakpointAt/3/1 checkStopped/1/1 getFrameVariables/2/1 getId/1/1 getLocation/1/1 "
     "getParentId/1/1 getRaiseOnBlock/1/1 getStream/0/1 getTaskStack/3/1 procedureCoord/1/1 setId/2/0 "
     "setRaiseOnBlock/2/0 setStepFlag/2/0 setTraceFlag/2/0 threadUnleash/2/0"},
    {"Profile", "getInfo/0/1 mode/1/0 reset/0/0"},
    {"Property", "condGet/2/1 get/1/1 put/2/0"},
};

// The number of rows in the record of each base module; Array, for one, has 6, from get to put.
// Being listed here is also what makes a module count as base in the test below, so a module must
// stand in just one of the two tables.
const std::map<std::string, uint32_t> BaseWidths = {
    {"Array", 6},     {"Atom", 2},           {"BitArray", 15},  {"Bool", 4},        {"Cell", 5},
    {"Char", 16},     {"Chunk", 2},          {"Class", 4},      {"Dictionary", 15}, {"Exception", 2},
    {"Float", 18},    {"ForeignPointer", 2}, {"Int", 7},        {"List", 1},        {"Literal", 1},
    {"Lock", 2},      {"Name", 3},           {"Number", 6},     {"Object", 11},     {"Port", 3},
    {"Procedure", 3}, {"Record", 22},        {"Space", 9},      {"String", 4},      {"Thread", 11},
    {"Time", 3},      {"Tuple", 2},          {"Unit", 1},       {"Value", 27},      {"VirtualString", 3},
    {"BitString", 9}, {"ByteString", 10},    {"InterFault", 2},
};

// The same for the system modules. DPB has no rows, so for it the test checks just the label and
// the width of the record.
const std::map<std::string, uint32_t> SystemWidths = {
    {"Property", 3},    {"OS", 46},      {"URL", 3},     {"Pickle", 5},       {"System", 11},
    {"Application", 1}, {"Finalize", 2}, {"Profile", 3}, {"Distribution", 1}, {"CTB", 3},
    {"FDB", 20},        {"FSB", 17},     {"FSP", 28},    {"FDP", 54},         {"CompilerSupport", 37},
    {"Parser", 3},      {"Browser", 7},  {"Tk", 18},     {"Schedule", 10},    {"Debug", 16},
    {"DPB", 0},         {"PID", 4},      {"Fault", 3},   {"DPMisc", 4},       {"VirtualSite", 3},
};

using Modules = MachineTest;

TEST_F(Modules, EveryRowIsNamedAfterItsPlaceAndOnlyBaseRowsResolveByName) {
  // The collection comes first, so the records, their rows and the lookup by name are all examined
  // after the heap has moved.
  collect();
  size_t modules = 0;
  for (const TermWord name : ListElements(allModuleNames())) {
    ++modules;
    const std::string module = qx_literalPrintName(name);
    // The table decides how the rest of the loop treats the module: rows of a base module are
    // unsited and can be looked up by their full name, while rows of a system module must be
    // marked as sited.
    const bool isBase = BaseWidths.contains(module);
    const RecordView record(qx_deref(moduleByName(name)));
    EXPECT_EQ(record.label(), atoms::export_);
    // A module that is missing from its table makes at() throw, which fails the test, so a new
    // module has to be entered in one of the tables.
    EXPECT_EQ(record.width(), (isBase ? BaseWidths : SystemWidths).at(module)) << module;
    for (const TermWord feature : record.arity().features()) {
      const std::string row = qx_literalPrintName(feature);
      // In a base module a row that does not begin with a letter is quoted, so + of Number becomes
      // Number.'+' and +1 of Int becomes Int.'+1', while wait of Value stays Value.wait. Rows of
      // system modules are joined with a plain dot.
      const std::string fullName = module + (isBase && !isAlphaChar(row[0]) ? ".'" + row + "'" : "." + row);
      const auto* builtin = qx_as<BuiltinConst>(qx_deref(record.find(feature)));
      EXPECT_EQ(qx_literalPrintName(builtin->name), fullName);
      EXPECT_EQ(builtin->sited, !isBase) << fullName;
      if (isBase) {
        // The lookup must give the very object that stands in the record, not an equal one, so
        // pointers are compared.
        EXPECT_EQ(lookupBuiltinConst(fullName.c_str()), builtin);
      }
    }
  }
  // The loop has shown that every module is in a table. The equal count covers the other
  // direction, where a table entry has no module in the registry; the tables list 33 and 25
  // modules.
  EXPECT_EQ(modules, BaseWidths.size() + SystemWidths.size());
  // Two names that must not resolve, for different reasons. The row = exists in Value, but its
  // full name is written with quotes, as Value.'='. The row get exists in Property, but that is a
  // system module.
  for (const std::string name : {"Value.=", "Property.get"}) {
    // The lookup reports a missing name on the error stream, so the output is captured anew for
    // each name and compared with just that name.
    testing::internal::CaptureStderr();
    EXPECT_EQ(lookupBuiltin(name.c_str()), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[builtin not found: " + name + "]"),
              std::string::npos);
  }
}

// A system module's record is made when it is first asked for, and from then on it is that record.
TEST_F(Modules, ASystemModuleIsMadeOnceAndKeptByTheRegistry) {
  const TermWord name = qx_atomFromString("OS");
  // This word is compared only before the collection, because afterwards the record may lie
  // elsewhere.
  const TermWord module = moduleByName(name);
  EXPECT_EQ(moduleByName(name), module);
  collect();
  // The record is asked for again after the collection. Its width shows that the contents came
  // through, and the second request shows that the registry hands out the moved record and does
  // not build another.
  const TermWord moved = moduleByName(name);
  EXPECT_EQ(RecordView(qx_deref(moved)).width(), SystemWidths.at("OS"));
  EXPECT_EQ(moduleByName(name), moved);
}

// Compiled code fixes the number of input and output registers of a builtin when it calls it, so a
// change to a row must show up here. In the table the last two numbers are the counts and all
// before them is the name: //2/1 in Float is the row / with two inputs and one output.
TEST_F(Modules, HaveTheSignaturesThatCompiledCodeExpects) {
  for (const auto& [module, expected] : Signatures) {
    const RecordView record(qx_deref(moduleByName(qx_atomFromString(module))));
    std::ostringstream found;
    // The rows come in the order of the record's arity, and the table must list them in that same
    // order, because the whole line is compared as one text.
    for (const TermWord feature : record.arity().features()) {
      const auto* builtin = qx_as<BuiltinConst>(qx_deref(record.find(feature)));
      found << ' ' << qx_literalPrintName(feature) << '/' << builtin->inArity << '/' << builtin->outArity;
    }
    // Each row was written with a space in front, and the first one is cut off here. A module
    // without rows would leave an empty text, for which substr(1) throws, so a listed module needs
    // at least one row.
    EXPECT_EQ(found.str().substr(1), expected) << module;
  }
}

}  // namespace
