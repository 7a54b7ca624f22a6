/*
 * Runs small programs in the machine's own instructions and compares the printed answer with a
 * known one. Mostly evaluate assembles and runs the text and reads x0 at its end; a program that
 * has to wait answers suspended, after which a test binds the missing variable and asks outcome
 * for the result. Terms that programs share go by the names given with define, and call leaves its
 * output under Out. Further tests reach below this level, into copied code, a replaced builtin and
 * the code printer. Some compare two ways through the engine, such as a builtin's instruction
 * against a call of it as a value.
 */
#include <gmock/gmock.h>

#include "code/clone_code.h"
#include "code/display.h"
#include "code/instruction.h"
#include "terms/entities.h"
#include "terms/list.h"
#include "tests/emulator/machine/programs.h"
#include "tests/support/machine/machine_test.h"

namespace {

using Engine = MachineTest;
using testing::HasSubstr;
using testing::MatchesRegex;

// The argument is kept in y0 because the recursive call overwrites the x registers. Asking for 25
// takes the products far out of the small integers.
const std::string Factorial = R"(
  proc factorial/1
          testNumber x0 0 more; putConstant 1 x0; funReturn x0
  more:   allocateL1; move x0 y0; inlineMinus1 x0 x0; fastCall factorial; getReturn x1
          move y0 x0; callBI Number.'*' x0 x1 x0; funReturn x0
  end
)";

struct Question {
  std::string code;
  std::string answer;
};

// Where every yield costs a collection, the long runs ask smaller questions of the same code.
Question ofSize(const Question& full, const Question& stressed) {
  return TestMachine::isStressRun() ? stressed : full;
}

TEST_F(Engine, ProgramsGiveTheirKnownAnswersHoweverOftenTheyYield) {
  const Question fib = ofSize({"putConstant 30 x0", "832040"}, {"putConstant 20 x0", "6765"});
  const Question tak = ofSize({"putConstant 24 x0; putConstant 16 x1; putConstant 8 x2", "9"},
                              {"putConstant 18 x0; putConstant 12 x1; putConstant 6 x2", "7"});
  const std::pair<std::string, std::string> programs[] = {
      {Fib + fib.code + "; fastCall fib; getReturn x0", fib.answer},
      {Tak + tak.code + "; fastCall tak; getReturn x0", tak.answer},
      {Factorial + "putConstant 25 x0; fastCall factorial; getReturn x0", "15511210043330985984000000"},
      {NaiveReverse +
           "allocateL1; putConstant [1 2 3 4 5] x0; createVariableMove y0 x1; fastCall nrev; move y0 x0",
       "[5 4 3 2 1]"}};
  // The second round yields at every check point, so registers, frames and the place in the code
  // must all survive a switch at each of them for the same answers to come out.
  for (const bool yielding : {false, true}) {
    yieldAtEveryCheckPoint(yielding);
    for (const auto& [code, answer] : programs) EXPECT_EQ(evaluate(code), answer);
  }
}

// The sum is n(n + 1)/2: 100000 gives 5000050000, which also takes the addition beyond the small
// integers, and 10000 gives 50005000. The producer is the code that follows thread and ends in a
// tail call. The evaluation itself goes on at consume, where the final x0 is the sum, and waits
// whenever the stream is still open.
TEST_F(Engine, AProducerAndAConsumerMeetOnAStream) {
  const auto [length, sum] = ofSize({"100000", "5000050000"}, {"10000", "50005000"});
  const std::string code = R"(
            proc produce/2
              putConstant )" +
                           length + R"( x2; testLE x0 x2 x2 done
              getListValVar x1 x0 x1; inlinePlus1 x0 x0; fastTailCall produce
    done:     getLiteral nil x1; return
            end
            proc sum/2
              testList x0 done; getVarVar x2 x0; inlinePlus x1 x2 x1; fastTailCall sum
    done:     funReturn x1
            end
            allocateL1; createVariable y0
            thread consume; putConstant 1 x0; move y0 x1; fastTailCall produce
    consume: move y0 x0; putConstant 0 x1; fastCall sum; getReturn x0)";
  EXPECT_EQ(evaluate(code), sum);
  yieldAtEveryCheckPoint();
  EXPECT_EQ(evaluate(code), sum);
}

// One pattern serves both modes: given a free variable, it builds the record, and given a record,
// it takes it apart. Its first field is unified with the record itself, so the term is cyclic; the
// second must be k|7 and the field at a must be 1.5. The case with c in place of b fails on its
// features before any value is compared.
TEST_F(Engine, TermsAreBuiltAndMatchedInBothModes) {
  const std::string pattern = R"( x0
    getRecord f [1 2 a b] x0; unifyValVar x0 x1; unifyNumber 1.5; unifyVoid 1
    getList x1; unifyLiteral k; unifyVariable x2; getNumber 7 x2; move x1 x0)";
  const std::pair<const char*, const char*> cases[] = {{"_", "k|7"},
                                                       {"f(_ _ a:_ b:c)", "k|7"},
                                                       {"f(_ k|_ a:1.5 b:c)", "k|7"},
                                                       {"f(_ _ a:2.5 b:c)", "failure"},
                                                       {"f(_ k|8 a:_ b:_)", "failure"},
                                                       {"f(_ _ a:_ c:_)", "failure"}};
  for (const auto& [term, answer] : cases)
    EXPECT_EQ(evaluate("putConstant " + (term + pattern)), answer) << term;

  // The five fields are x2, a new variable, 1 and two voids. Unifying x3 with x2 afterwards must
  // fill the second field, since x3 refers to the field itself.
  EXPECT_EQ(
      evaluate("putConstant a x2; putRecord g 5 x0; setValue x2; setVariable x3; setConstant 1; setVoid 2;"
               "unify x3 x2"),
      "g(a a 1 _ _)");
}

// If unify took two free variables for equal and bound neither to the other, giving a to x1 would
// leave x0 free.
TEST_F(Engine, TwoFreeVariablesOfOneBoardAreNotAlreadyEqual) {
  EXPECT_EQ(evaluate("createVariable x0; createVariable x1; unify x0 x1; getLiteral a x1"), "a");
}

// The second field is a future, which matching may not bind, so unifyLiteral waits in the middle
// of the record. On waking, the match must go through getRecord again to know which field it is
// at; only then is the third field z read into x0.
TEST_F(Engine, AMatchInsideAStructureThatMustWaitStartsAgainFromTheStructure) {
  call("Value.future", "Source");
  EXPECT_EQ(
      evaluate("putConstant f(a Out z) x1; getRecord f 3 x1; unifyVoid 1; unifyLiteral b; unifyVariable x0"),
      "suspended");
  bind("Source", "b");
  EXPECT_EQ(outcome(), "z");
}

// Each X is free at first, so the match waits once per case and then branches on the value. Both
// f/2 and f/[k] lead to rec, which reads the first field. f(x) has an arity that the table lacks
// and falls through all the later tests unchanged, as does the integer 2, which is not the float
// 2.0.
TEST_F(Engine, TestsAndMatchesBranchByShapeAndWaitForVariables) {
  const std::string match = R"( x0
          match x0 other a=>lit f/2=>rec f/[k]=>rec 1=>int 1.0=>flo 4294967296=>big pair=>list
    lit:  putConstant literal x0; branch done
    rec:  getVariable x0; branch done
    int:  putConstant int x0; branch done
    flo:  putConstant float x0; branch done
    big:  putConstant big x0; branch done
    list: getVoid 1; getVariable x0; branch done
    other: testBool x0 no neither; putConstant yes x0; branch done
    no:   putConstant no x0; branch done
    neither: testRecord x0 g 1 last; getVariable x0; branch done
    last: testNumber x0 2.0 done; putConstant two x0
    done:)";
  const std::pair<const char*, const char*> cases[] = {
      {"a", "literal"}, {"f(x y)", "x"},       {"f(k:v)", "v"}, {"f(x)", "f(x)"}, {"1", "int"},
      {"1.0", "float"}, {"4294967296", "big"}, {"h|t", "t"},    {"true", "yes"},  {"false", "no"},
      {"g(w)", "w"},    {"2.0", "two"},        {"2", "2"}};
  // A bound variable stays bound, so each case needs a new X.
  for (const auto& [term, answer] : cases) {
    define("X", qx_makeVariable());
    EXPECT_EQ(evaluate("putConstant X" + match), "suspended");
    bind("X", term);
    EXPECT_EQ(outcome(), answer) << term;
  }
}

// The small integers end at 134217727, and ~ is the minus sign. The second case steps below the
// lower end and back, and testNumber then compares the result with the small constant, so it must
// have returned to the small form. ab comes before b because atoms are compared by their text.
TEST_F(Engine, InlineArithmeticLeavesTheSmallRangeAndComesBack) {
  const std::pair<const char*, const char*> cases[] = {
      {"putConstant 134217727 x0; inlinePlus1 x0 x0", "134217728"},
      {"putConstant ~134217727 x0; inlineMinus1 x0 x0; inlinePlus1 x0 x1; testNumber x1 ~134217727 bad",
       "~134217728"},
      {"putConstant ~134217727 x0; putConstant 134217727 x1; inlineMinus x0 x1 x0", "~268435454"},
      {"putConstant 1.5 x0; inlinePlus x0 x0 x0", "3.0"},
      {"putConstant ab x1; putConstant b x2; testLT x1 x2 x0 bad", "true"},
      {"putConstant ~2 x1; putConstant ~2 x2; testLE x1 x2 x0 bad", "true"}};
  // The label good lies behind the failure, so a test that wrongly takes its else branch fails the
  // evaluation and cannot pass by accident.
  for (const auto& [code, answer] : cases) {
    EXPECT_EQ(evaluate(code + std::string("; branch good; bad: failure; good:")), answer) << code;
  }
}

// The cases go through different instructions, and each has to put its own operands into the
// error. The branch over late means that its definition has not run when fastCall reaches it. In
// the sendMsg case, the message m(a) must be put together from x0 before it can be reported.
TEST_F(Engine, ErrorsAreTheseTerms) {
  define("P", procedure(2, "return"));
  const std::pair<const char*, const char*> cases[] = {
      {"putConstant P x1; putConstant a x0; call x1 1", "error(kernel(arity <P/2 main> [a]))"},
      {"putConstant 5 x1; putConstant a x0; call x1 1", "error(kernel(apply 5 [a]))"},
      {"marshalledFastCall 5 0", "error(kernel(apply 5 ['proc or builtin expected.']))"},
      {"branch call; proc late/0; return; end; call: fastCall late", "error(system(inconsistentFastcall))"},
      {"putConstant a x0; inlinePlus1 x0 x0",
       R"(error(kernel(type '+1' [a 1 _] 'int or float\nuniformly for all arguments' 0 nil)))"},
      {"putConstant a x0; putConstant 1 x1; testLT x0 x1 x2 l; l:",
       R"(error(kernel(type '<' [a 1] 'int, float or atom\nuniformly for all arguments' 0 nil)))"},
      {"putConstant f(a) x0; inlineDot x0 2 x0", "error(kernel('.' f(a) 2))"},
      {"putConstant 1 x0; inlineDot x0 a x0", "error(kernel(type '.' [1 a _] 'Record or Chunk' 1 nil))"},
      {"putConstant 1 x0; callBI Bool.not x0 x0", "error(kernel(type 'Bool.not' [1 _] 'Bool' 1 nil))"},
      {"putConstant 1 x0; lockThread l x0; l:", "error(kernel(type 'lock' [1] 'Lock' 1 nil))"},
      {"putConstant a x0; putConstant 1 x1; sendMsg m x1 1", "error(kernel(apply 1 [m(a)]))"},
      {"putConstant 1 x1; applMeth m/0 x1", "error(kernel(type ',' [1 m] 'class' 1 ''))"}};
  for (const auto& [code, error] : cases) EXPECT_EQ(evaluate(code), error) << code;
}

TEST_F(Engine, AFailureTellsItsReasonAndAnErrorItsStack) {
  // Reads one field of the debug record of the last exception, so it must be asked before the next
  // evaluation that fails.
  const auto detail = [&](const char* feature) {
    return show(qx_recordField(qx_recordField(lastException(), atoms::debug), term(feature)));
  };
  const std::pair<const char*, const char*> reasons[] = {
      {"failure", "['fail']"},
      {"putConstant 1 x0; putConstant 2 x1; unify x0 x1", "[eq(1 2)]"},
      {"putConstant 1 x0; getRecord f 1 x0; unifyVoid 1", "[tell(1 f(_))]"},
      {"putConstant 1 x0; putConstant 2 x1; callBI Value.'=' x0 x1", R"([apply('Value.\'=\'' [1 2])])"}};
  for (const auto& [code, reason] : reasons) {
    EXPECT_EQ(evaluate(code), "failure");
    EXPECT_EQ(detail("info"), reason);
  }
  // Each procedure has a return after its call, so its frame is still on the stack when the
  // division by zero raises the error, and the trace can list inner before outer.
  evaluate(R"(proc inner/0; putConstant 1 x0; putConstant 0 x1; callBI Int.div x0 x1 x0; return; end
              proc outer/0; fastCall inner; return; end
              fastCall outer)");
  EXPECT_EQ(detail("info"), "[fapply(<P/3 Int.div> [1 0] 1)]");
  EXPECT_THAT(detail("stack"), MatchesRegex(".*data:<P/0 inner>.*data:<P/0 outer>.*origin:procedureFrame.*"));
}

// The body of exHandler is at its label and the handler is the code right after the instruction.
// popEx retires the handler that would fail, so oops goes first to the one that wraps it in inner.
// That one raises again, and since it is no longer active itself, the outermost handler takes the
// term and gives outer(inner(oops)).
TEST_F(Engine, AnExceptionGoesToTheNearestHandlerThatIsStillActive) {
  EXPECT_EQ(evaluate(R"(
            exHandler outer; putRecord outer 1 x1; setValue x0; move x1 x0; branch done
    outer:  exHandler first; failure
    first:  popEx
            exHandler second; putRecord inner 1 x1; setValue x0; callBI Exception.raise x1
    second: putConstant oops x0; callBI Exception.raise x0
    done:)"),
            "outer(inner(oops))");
}

// The same code is run with X free, with Sum already bound to 4 while 1 + 2 is 3, and with Sum as
// a future. The first and last must wait and then give 3, the second must fail.
TEST_F(Engine, ABuiltinCalledAsAValueWaitsAndUnifiesItsOutputs) {
  const std::string add =
      "allocateL1; putConstant X x0; putConstant 2 x1; putConstant Sum x2; move x2 y0;"
      "putConstant $Number.'+' x3; call x3 3; move y0 x0";
  EXPECT_EQ(evaluate(add), "suspended");
  bind("X", "1");
  EXPECT_EQ(outcome(), "3");
  define("Sum", term("4"));
  EXPECT_EQ(evaluate(add), "failure");

  call("Value.future", "Later");
  define("Sum", term("Out"));
  EXPECT_EQ(evaluate(add), "suspended");
  bind("Later", "3");
  EXPECT_EQ(outcome(), "3");
}

// Each output is unified with the builtin's answer as it stands by then, whatever kind of variable it is, and
// a tail call returns through the caller's frame.
TEST_F(Engine, ABuiltinCalledAsAValueBindsEachOutputAsUnificationWould) {
  // This thread waits for Woken and then puts its successor into Seen. The first case below must
  // wake it by binding its output to 3, and so reads 4.
  run("putConstant Woken x0; inlinePlus1 x0 x0; putConstant Seen x1; unify x0 x1");
  define("Add", procedure(3, "putConstant $Number.'+' x3; tailCall x3 3"));
  // In the third case the builtin's answer is its own output variable, which must stay free and
  // not become a reference to itself. Twice and Clash stand for both outputs of testFeature: true
  // and true agree, but true and false cannot be the same variable.
  const std::pair<const char*, const char*> cases[] = {
      {"putConstant 1 x0; putConstant 2 x1; putConstant Woken x2; putConstant $Number.'+' x3; call x3 3;"
       "putConstant Seen x0",
       "4"},
      {"allocateL1; putConstant 1 x0; putConstant 2 x1; createVariableMove y0 x2; putConstant Add x3; call "
       "x3 3;"
       "move y0 x0",
       "3"},
      {"putConstant f(Itself) x0; putConstant 1 x1; putConstant Itself x2; putConstant $Value.'.' x3; call "
       "x3 3;"
       "putConstant Itself x0; callBI Value.isDet x0 x0",
       "false"},
      {"putConstant r(a:true) x0; putConstant a x1; putConstant Twice x2; move x2 x3;"
       "putConstant $Record.testFeature x4; call x4 4; putConstant Twice x0",
       "true"},
      {"putConstant r(a:false) x0; putConstant a x1; putConstant Clash x2; move x2 x3;"
       "putConstant $Record.testFeature x4; call x4 4",
       "failure"},
      {"putConstant a x0; putConstant $Number.'+' x1; call x1 1",
       "error(kernel(arity <P/3 Number.'+'> [a]))"}};
  for (const auto& [code, answer] : cases) EXPECT_EQ(evaluate(code), answer) << code;
}

// The engine works out the common case of the arithmetic and the comparisons itself when they are called as
// values. Their own instruction, which runs the builtin, is the oracle: at the ends of the small range, for
// other kinds of numbers, for atoms and for a type error, with a fresh output, one that holds the answer and
// one that does not.
TEST_F(Engine, ABuiltinCalledAsAValueAnswersAsTheBuiltinItselfWould) {
  const char* const binary[] = {"Number.'+'", "Number.'-'", "Value.'<'",
                                "Value.'=<'", "Value.'>'",  "Value.'>='"};
  const std::pair<const char*, const char*> operands[] = {
      {"134217727", "1"}, {"~134217727", "1"}, {"~134217727", "~134217727"},
      {"3", "~5"},        {"2", "2"},          {"134217728", "1"},
      {"1.5", "2.5"},     {"1", "1.5"},        {"ab", "b"}};
  const char* const unary[] = {"Int.'+1'", "Int.'-1'"};
  const char* const single[] = {"134217727", "~134217727", "0", "134217728"};
  // Compares one builtin on one set of inputs both ways. The output is the register after the
  // inputs, x2 or x1, and x3 holds the procedure, so the inputs must leave x3 alone.
  const auto check = [&](const std::string& inputs, const std::string& name, int inArity) {
    const std::string output = "x" + std::to_string(inArity);
    const std::string byInstruction = "callBI " + name + (inArity == 2 ? " x0 x1 " : " x0 ") + output;
    const std::string byValue = "putConstant $" + name + " x3; call x3 " + std::to_string(inArity + 1);
    const std::string answer = evaluate(inputs + byInstruction + "; move " + output + " x0");
    const std::string inContext = name + " " + inputs;
    // An error leaves no answer to hand in as an output, so only the run with a fresh output is
    // compared.
    if (answer.starts_with("error")) {
      EXPECT_EQ(evaluate("allocateL1;" + inputs + "createVariableMove y0 " + output + ";" + byValue), answer)
          << inContext;
      return;
    }
    // The same answer, not only one that looks the same.
    EXPECT_EQ(
        evaluate("allocateL2;" + inputs + byInstruction + "; move " + output + " y1; createVariableMove y0 " +
                 output + ";" + byValue + "; move y0 x0; move y1 x1; callBI Value.'==' x0 x1 x0"),
        "true")
        << inContext;
    // The printed answer is read back as a constant and given as the output, which must then be
    // accepted without change.
    EXPECT_EQ(
        evaluate(inputs + "putConstant " + answer + " " + output + ";" + byValue + "; putConstant held x0"),
        "held")
        << inContext;
    // None of these builtins can answer the atom other, so unifying the output has to fail.
    EXPECT_EQ(evaluate(inputs + "putConstant other " + output + ";" + byValue), "failure") << inContext;
  };
  // Plain code passes each input as the reference to the variable that holds it; the second input here lies
  // two references away when its variable was bound to the other one.
  const auto throughVariables = [](const std::string& a, const std::string& b) {
    // x5 and x6 are used as scratch, since check needs x0 to x3 for the inputs, the output and the
    // procedure.
    return "createVariable x0; putConstant " + a + " x5; unify x0 x5; createVariable x6; createVariable x1;" +
           "unify x1 x6; putConstant " + b + " x5; unify x6 x5;";
  };
  for (const char* name : binary) {
    for (const auto& [a, b] : operands) {
      check("putConstant " + std::string(a) + " x0; putConstant " + b + " x1;", name, 2);
      check(throughVariables(a, b), name, 2);
    }
  }
  for (const char* name : unary) {
    for (const char* a : single) {
      check("putConstant " + std::string(a) + " x0;", name, 1);
      check("createVariable x0; putConstant " + std::string(a) + " x5; unify x0 x5;", name, 1);
    }
  }
}

// The order of the captures matters at both levels. outer holds a as g0 and b as g1; inner is
// given (g1 g0), so its own g0 is b and its g1 is a, and the list comes out as b|a. In the second
// part, N must be replaced alike in the record's features, in the constants and in the match
// table, or the code would arrive at wrong.
TEST_F(Engine, ClosuresCaptureRegistersAndCopiedCodeGetsFreshNames) {
  EXPECT_EQ(evaluate(R"(
    allocateL1; putConstant a x1; putConstant b y0
    proc outer/0 x2 (x1 y0)
      proc inner/0 x0 (g1 g0); putList x0; setValue g0; setValue g1; funReturn x0; end
      tailCall x0 0
    end
    call x2 0; getReturn x0)"),
            "b|a");

  define("N", qx_makeCopyableName("n"));
  define("Maker", procedure(0, R"(
    putConstant [N] x0
    proc copied/0 x0 copy
          putRecord r [N z] x0; setConstant N; setConstant N
          inlineDot x0 N x1; match x1 wrong N=>right
    wrong: failure
    right: funReturn x1
    end
    tailCall x0 0)"));
  // Each call of Maker makes another copy, so the two names differ from each other and from N,
  // although they print alike.
  EXPECT_EQ(evaluate(R"(
    allocateL1; marshalledFastCall Maker 0; getReturn y0; marshalledFastCall Maker 0; getReturn x1
    move y0 x0; putConstant N x2; callBI Value.'==' x0 x1 x3; callBI Value.'==' x0 x2 x4
    putRecord '#' 3 x0; setValue x1; setValue x3; setValue x4)"),
            "<N: n>#false#false");
}

// A copy of code takes a fresh call cache for each address that it is given, and for no other.
TEST_F(Engine, ACopyRenewsTheCallCachesThatItIsGivenAndNoOther) {
  CodeWord* body = qx_as<ProcedureConst>(procedure(0, Factorial + "tailCall x0 0"))->entry->code;
  // Searches for the first genFastCall, whose first operand is the address of its call cache.
  CodeWord* call = body;
  while (opcodeAt(call) != Opcode::genFastCall) call = nextInstruction(call);
  const uintptr_t cache = call[1];
  // The second address agrees with the cache in its low 32 bits, so a comparison that was cut down
  // to 32 bits would renew the cache when it should not.
  for (const auto& [given, renewed] : {std::pair{cache, true}, {cache | uintptr_t{1} << 32, false}}) {
    const TermWord pointer = heapNew<ForeignPointerConst>(reinterpret_cast<void*>(given))->term();
    const CodeWord* copy = cloneCode(body, qx_makeList({pointer}));
    // The copy has the same layout as the body, so the operand is one word behind the
    // instruction's offset in both.
    EXPECT_EQ(copy[call - body + 1] != cache, renewed) << std::hex << given;
  }
}

// A class with the methods get, set(V) and add(by:N<=1), and a fallback that answers the message.
class Objects : public MachineTest {
 protected:
  // Objects are made from the dictionaries that the program fills, so it has to run before
  // Class.new. The defaults hold add(by:1), which is what supplies the argument when add is sent
  // without by.
  Objects() {
    for (const char* name : {"ooFastMeth", "ooDefaults", "ooAttr", "ooFallback"}) {
      define(std::string("N") + name, qx_uniqueNameFromString(name));
    }
    run(R"(
      proc get/0 x1; inlineAt count x0; funReturn x0; end
      proc set/1 x2; inlineAssign count x0; funReturn x0; end
      proc add/[by] x3; inlineAt count x1; inlinePlus x0 x1 x0; inlineAssign count x0; funReturn x0; end
      proc fallback/2 x4; funReturn x1; end
      putConstant Methods x5; putConstant Defaults x6; callBI Dictionary.new x7; callBI Dictionary.new x8
      unify x5 x7; unify x6 x8; putConstant Fallback x0; unify x0 x4
      putConstant get x0; callBI Dictionary.put x5 x0 x1
      putConstant set x0; callBI Dictionary.put x5 x0 x2
      putConstant add x0; callBI Dictionary.put x5 x0 x3
      putConstant add(by:1) x1; callBI Dictionary.put x6 x0 x1)");
    call("Class.new",
         "c(NooFastMeth:Methods NooDefaults:Defaults NooAttr:a(count:0) NooFallback:f(apply:Fallback)) false "
         "false");
    define("Class", term("Out"));
    call("Object.newObject", "Class");
    define("Counter", term("Out"));
  }
};

TEST_F(Objects, EveryCallThatRewritesItselfOrCachesGivesTheSameAgain) {
  define("Double", procedure(1, "inlinePlus x0 x0 x0; funReturn x0"));
  const char* const self = "putConstant Counter x1; setSelf x1; ";
  // The cases share one counter and depend on their order. set leaves 5, three additions of 5 give
  // 10 15 20, and three with the default of 1 give 21 22 23; the calls through Class go on to 28
  // 33 38 and 39 40 41, which get then reads.
  const std::tuple<const char*, std::string, const char*> cases[] = {
      {"Double", "genCall g0 p/1", "10 10 10"},
      {"Double", "genCall g0 p/1 tail", "10 10 10"},
      {"Double", "marshalledFastCall Double 1", "10 10 10"},
      {"Double", "marshalledFastCall Double 1 tail", "10 10 10"},
      {"Counter", "genCall g0 p/1", "5 5 5"},
      {"Counter", "sendMsg set g0 1", "5 5 5"},
      {"Counter", "tailSendMsg add g0 [by]", "10 15 20"},
      {"Counter", "sendMsg add g0 0", "21 22 23"},
      {"Counter", "sendMsg other g0 1", "other(5) other(5) other(5)"},
      {"Class", self + std::string("genCall g0 add/[by] method"), "28 33 38"},
      {"Class", self + std::string("genCall g0 add/0 method tail"), "39 40 41"},
      {"Class", self + std::string("genCall g0 other/1 method"), "other(5) other(5) other(5)"},
      {"Class", self + std::string("applMeth get/0 g0"), "41 41 41"}};
  for (const auto& [target, call, answers] : cases) {
    // The target is captured as g0, so all three calls pass through the same instruction and find
    // whatever the first one has left in it.
    evaluate(std::string("putConstant ") + target + " x0; proc site/0 x0 (x0); putConstant 5 x0; " + call +
             "; getReturn x0; funReturn x0; end");
    define("Site", result());
    const auto once = [&] { return evaluate("marshalledFastCall Site 0; getReturn x0"); };
    std::string all = once();
    all += " " + once();
    // The collection comes between the second and the third call, when anything that the
    // instruction remembers about its target may have to be updated.
    collect();
    EXPECT_EQ(all + " " + once(), answers) << call;
  }
}

// Out is a second object whose count is set to 7. The method returns normally, while strange makes
// Out the self and then raises an error. The handler reads count through self and must get the 0
// of Counter; if either way out had left Out in place, it would read 7.
TEST_F(Objects, SelfIsRestoredByReturnsAndByExceptions) {
  call("Object.newObject", "Class");
  EXPECT_EQ(evaluate(R"(
            proc strange/0; putConstant Out x0; setSelf x0; inlineAt missing x0; return; end
            putConstant Counter x0; setSelf x0
            putConstant 7 x0; putConstant Out x1; sendMsg set x1 1
            exHandler body; inlineDot x0 1 x1; inlineAt count x2; putList x0; setValue x2; setValue x1; branch done
    body:   fastCall strange
    done:)"),
            "0|object('@' <O: ?"
            "?"
            "?> missing)");
}

// The thread is dropped without an answer, so the evaluation reports suspended, just as for a
// thread that waits.
TEST_F(Engine, MalformedCodeIsReportedAndItsThreadDropped) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(evaluate("putListG g0"), "suspended");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              MatchesRegex(".*PUTLISTG: impossible instruction.*scheduler: An error has occurred.\n"));
}

// The builder's own rule: the names of registers that follow a procedure's end are skipped with it, and the
// code after them is not.
TEST_F(Engine, OnlyTheNamesRightAfterAProcedureAreSkippedWithIt) {
  // In the second and third programs a name stands further on, behind code that has to run. A skip
  // that looked for names beyond the end of the procedure would jump over putConstant shown, and
  // the first program would be the only one to pass.
  const char* const programs[] = {
      "proc count/1; return; end; globalVarname v; putConstant shown x0",
      "proc count/1; return; end; putConstant shown x0; branch over; globalVarname v; over:",
      "proc count/1; return; end; allocateL1; createVariable y0; thread later\n"
      "putConstant shown x0; move y0 x1; unify x0 x1; return\n"
      "later: move y0 x0; callBI Value.wait x0; branch over; localVarname v; over:"};
  for (const char* program : programs)
    EXPECT_EQ(evaluate("putConstant skipped x0\n" + std::string(program)), "shown") << program;
}

// Bool.not, for as long as it lives, answers the status that its input names, and gives true.
class ScriptedBuiltin {
 public:
  // The function is replaced in the builtin's own entry, so every call of Bool.not is affected
  // until the destructor puts the old one back.
  ScriptedBuiltin() : builtin_(findBuiltin("Bool.not")), saved_(std::exchange(builtin_->function, answer)) {}
  ~ScriptedBuiltin() { builtin_->function = saved_; }

 private:
  // The output is written before the input is read, so the two locations must be different
  // registers; the programs here use x0 and x1.
  static BuiltinStatus answer(TermWord* x, const int* locations) {
    x[locations[1]] = names::true_;
    return static_cast<BuiltinStatus>(qx_smallIntValue(qx_deref(x[locations[0]])));
  }

  // This member must be declared before saved_, whose initialiser already uses it, since members
  // are initialised in the order of their declaration.
  BuiltinConst* builtin_;
  BuiltinFunction saved_;
};

TEST_F(Engine, EachAnswerOfABuiltinHasItsContinuation) {
  const ScriptedBuiltin scripted;
  const auto test = [](int status) {
    return "putConstant " + std::to_string(status) +
           " x0; testBI Bool.not x0 x1 no; putConstant yes x0; branch done; no: putConstant no x0; done:";
  };
  // The answer is read from x1, which the scripted builtin has set to true, so a test that
  // proceeds goes on to yes and does not jump to no.
  EXPECT_EQ(evaluate(test(StatusProceed)), "yes");
  // A test is not meant to give these answers: each is reported, and then acted on.
  for (const auto& [status, outcome] : {std::pair{StatusYield, "yes"}, {StatusFail, "failure"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(evaluate(test(status)), outcome);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("unexcpeted return value in TESTBI: " + std::to_string(status) + "\n"));
  }
  // The loop ends with the status that fails, so the last exception is the one from that run.
  EXPECT_EQ(show(qx_recordField(qx_recordField(lastException(), atoms::debug), term("info"))),
            "[apply('Bool.not' [0 _])]");
  // 7 is not a status that the engine knows. It is reported as an internal error and the thread is
  // dropped, so that nothing is answered.
  const std::pair<std::string, std::string> unknown[] = {
      {"callBI Bool.not x0 x1", "unexpected return value in CALLBI: 7"},
      {"testBI Bool.not x0 x1 no; no:", "unexcpeted return value in TESTBI: 7"}};
  for (const auto& [instruction, complaint] : unknown) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(evaluate("putConstant 7 x0; " + instruction), "suspended");
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                MatchesRegex(".*" + complaint + "\n.*scheduler: An error has occurred.\n"));
  }
}

TEST_F(Engine, CodeIsDisplayedWithItsOperands) {
  CodeWord* body = qx_as<ProcedureConst>(procedure(1, R"(
    proc p/[a] x1 (x0 y2); moveMove x0 y1 x2 y3; end
    getRecord f [a b] x0; getListValVar x0 y1 x2; callBI Number.'+' x0 x1 x2; inlineDot x0 a x1; return)"))
                       ->entry->code;
  testing::internal::CaptureStderr();
  // The code of a procedure starts behind its definition instruction. Stepping back by the size of
  // that instruction makes the printer begin with the definition.
  printCodeToStderr(body - DefinitionSize, 0);
  const std::string text = testing::internal::GetCapturedStderr();
  for (const char* line :
       {"003\tdefinition(x(1) 13 pid(p 1 pos('test.qx' 1 0) [ ] 2) unit [x(0) y(2)])\n",
        "015\tmoveMoveXYXY(0 1 2 3)\n", "getRecordX(f [a b] 0)\n", "getListValVarY(x(0) 1 x(2))\n",
        "callBI(Number.'+' [x(0) x(1)]#[x(2)])\n", "inlineDot(x(0) a x(1))\n", "148\treturn\n"}) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  // The pattern has to match the whole text, so nothing may be printed after endDefinition.
  EXPECT_THAT(text, MatchesRegex(".*return\n[0-9A-F]{8}:\t005\tendDefinition\\([0-9A-F]{8}\\)\n"));
}

}  // namespace
