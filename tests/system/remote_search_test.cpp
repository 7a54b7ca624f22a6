// One program through the whole system. A site assembles a procedure through CompilerSupport, as the compiler
// would, and gives it to another site with a variable for the answer. That site makes it a script, searches
// for every solution in spaces, and binds the variable; the first site saves the answer as a pickle, which
// the other one loads.

#include <gmock/gmock.h>

#include <algorithm>
#include <map>

#include "tests/support/host/private_network.h"
#include "tests/support/host/temp_directory.h"
#include "tests/support/sites/site_process.h"

namespace {

// Three different numbers from 1 to 3, the first smaller than the last.
constexpr const char* Expected =
    "assembled: <P/4 problem>\n"
    "solved there: [[1 2 3] [1 3 2] [2 1 3]]\n"
    "answered here: [[1 2 3] [1 3 2] [2 1 3]]\n"
    "loaded there: [[1 2 3] [1 3 2] [2 1 3]]\n";

struct Instruction {
  std::string label;
  std::string name;
  std::vector<std::string> operands = {};  // Calls without their block, in which @word stands for a label.
};

// The procedure Problem/4, {Problem Tell Distinct LessEqOff Root}: it binds Root to X#Y#Z and constrains
// the three with the propagators that it is given. Builtins of a module stay on their site, so the site that
// runs a script gives it its own.
std::vector<Instruction> problemCode() {
  const auto r = [](int index) { return "storeRegisterIndex " + std::to_string(index); };
  const auto arguments = [](int count) { return "storeInt " + std::to_string(count); };
  std::vector<Instruction> code = {
      {"start",
       "definition",
       {r(0), "storeLabel @after", "storePredId problem 4 pos('search.qx' 1 0) nil 5",
        "storePredicateRef unit", "storeGRegRef nil"}},
      {"", "allocateL7"},
      {"", "moveXY", {r(0), r(0)}},
      {"", "moveXY", {r(1), r(1)}},
      {"", "moveXY", {r(2), r(2)}},
      {"", "putRecordX", {"storeLiteral '#'", "storeRecordArity 3", r(4)}},
      {"", "setVariableY", {r(3)}},
      {"", "setVariableY", {r(4)}},
      {"", "setVariableY", {r(5)}},
      {"", "unifyXX", {r(3), r(4)}},
      {"", "moveXY", {r(4), r(6)}},
  };
  for (const int y : {3, 4, 5}) {
    const Instruction tell[] = {{"", "putConstantX", {"storeConstant 1#3", r(0)}},
                                {"", "moveYX", {r(y), r(1)}},
                                {"", "callY", {r(0), arguments(2)}}};
    code.insert(code.end(), std::begin(tell), std::end(tell));
  }
  const Instruction rest[] = {
      {"", "moveYX", {r(6), r(0)}},
      {"", "callY", {r(1), arguments(1)}},
      {"", "moveYX", {r(3), r(0)}},
      {"", "moveYX", {r(5), r(1)}},
      {"", "putConstantX", {"storeNumber ~1", r(2)}},
      {"", "moveYX", {r(2), r(3)}},
      {"", "deAllocateL7"},
      {"", "tailCallX", {r(3), arguments(3)}},
      {"", "endDefinition", {"storeLabel @start"}},
      {"after", "unifyXG", {r(0), r(0)}},
      {"", "return"},
  };
  code.insert(code.end(), std::begin(rest), std::end(rest));
  return code;
}

// In two passes, as the compiler does it: the sizes give the labels, and then the words are stored at the
// block's cursor. Running the block's procedure binds its first global, Script.
void assembleProblem(SiteProcess& site) {
  const auto ask = [&](const std::string& builtin, const std::string& inputs) {
    return site.call("CompilerSupport." + builtin, inputs);
  };
  const std::vector<Instruction> code = problemCode();
  std::map<std::string, int> addresses;
  int size = 0;
  for (const Instruction& instruction : code) {
    addresses[instruction.label] = size;
    size += std::stoi(ask("getInstructionSize", instruction.name));
  }
  for (const char* name : {"Block", "Main", "Problem"}) site.define(name, "_");
  site.evaluate("putConstant " + std::to_string(size) +
                " x0; putConstant [Problem] x1; callBI CompilerSupport.allocateCodeBlock x0 x1 x0 x1;"
                "putConstant Block x2; unify x0 x2; putConstant Main x2; unify x1 x2");
  for (const Instruction& instruction : code) {
    ASSERT_EQ(ask("storeOpcode", "Block " + ask("getOpcode", instruction.name)), "ok") << instruction.name;
    for (const std::string& operand : instruction.operands) {
      const size_t at = operand.find('@');
      const std::string resolved =
          at == operand.npos ? operand
                             : operand.substr(0, at) + std::to_string(addresses.at(operand.substr(at + 1)));
      const size_t blank = resolved.find(' ');
      ASSERT_EQ(ask(resolved.substr(0, blank), "Block" + resolved.substr(blank)), "ok") << resolved;
    }
  }
  site.evaluate("putConstant Main x0; call x0 0; putConstant Problem x0");
}

// Under stress both sites collect between all time slices, as QX_GC_STRESS=1 makes an emulator do, and
// preempt every thread at each of its check points.
std::string searchElsewhere(bool stress) {
  SiteProcess asker, solver;
  if (stress) asker.stress(), solver.stress();
  std::string transcript;
  assembleProblem(asker);
  transcript += "assembled: " + asker.show("Problem") + "\n";

  asker.define("Reply", "_");
  asker.give(solver, "Problem");
  asker.give(solver, "Reply");
  solver.evaluate(
      "putConstant Problem x1\n"
      "proc script/1 x2 (x1); move x0 x3; putConstant $FDB.tellConstraint x0; putConstant $FDP.distinct x1\n"
      "putConstant $FDP.lessEqOff x2; tailCall g0 4; end\n"
      "putConstant Script x3; unify x2 x3; move x2 x0");
  transcript += "solved there: " + solver.solve("Script") + "\n";
  solver.evaluate("putConstant Reply x0; putConstant Solutions x1; unify x0 x1");
  transcript += "answered here: " + asker.await("Reply") + "\n";

  const TempDirectory folder;
  const std::string pickle = "'" + folder / "answer.qxp" + "'";
  EXPECT_EQ(asker.call("Pickle.save", "Reply " + pickle), "ok");
  transcript += "loaded there: " + solver.call("URL.load", pickle) + "\n";
  EXPECT_EQ(asker.raised() + solver.raised(), "");
  return transcript;
}

TEST(System, AScriptAssembledHereIsSolvedThereAndItsAnswerSaved) {
  QX_IN_PRIVATE_NETWORK();
  EXPECT_EQ(searchElsewhere(false), Expected);
}

TEST(System, AScriptAssembledHereIsSolvedThereAndItsAnswerSavedWhileCollectingAtEveryChance) {
  QX_IN_PRIVATE_NETWORK();
  EXPECT_EQ(searchElsewhere(true), Expected);
}

}  // namespace
