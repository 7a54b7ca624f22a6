// Cells, ports, arrays, dictionaries and objects: changing them, and from where.
#include <random>

#include "gc/copy.h"
#include "machine/distribution_hooks.h"
#include "machine/unify.h"
#include "memory/low_allocator.h"
#include "terms/list.h"
#include "tests/emulator/builtins/builtin_test.h"

namespace {

class State : public BuiltinTest {
 protected:
  // Puts the hooks back even when a test has ended early, since the table is shared by all tests
  // in the process.
  ~State() override { distributionHooks = hooksAtStart_; }

  // Runs the builtin with the object as self, which the attribute and lock builtins work on.
  std::string method(std::string_view builtin, std::string_view inputs,
                     const std::string& object = "Object") {
    return evaluate(asMethodOf(object, callCode(builtin, inputs)));
  }

  // All that the fixture's entities hold.
  std::string contents() {
    // Joins the cell, the array's element 0, the dictionary, the attribute count and the stream,
    // in that order. Of the stream it shows the first message, or "silent" while nothing has been
    // sent.
    std::string text = call("Cell.access", "Cell");
    text += " " + call("Array.get", "Array 0");
    text += " " + call("Dictionary.toRecord", "d Dictionary");
    text += " " + method("Object.@", "count");
    return text + " " + (qx_isRef(term("Stream")) ? "silent" : show(qx_head(term("Stream"))));
  }

 private:
  // Copied when the fixture is built, before a test can replace a hook.
  DistributionHooks hooksAtStart_ = distributionHooks;
};

// The entity is the word that the globalState error uses, which need not be the name of the
// builtin: Dictionary.put reports dict.
struct Mutation {
  const char* builtin;
  const char* inputs;
  const char* entity;
  const char* answer;
  const char* contents;  // After it and all before it.
};

// The order of the rows matters, because the changes add up. Cell.exchangeFun answers a, which the
// row before it assigned, and Object.ooExch answers the 1 that Object.<- stored.
const Mutation Mutations[] = {
    {"Cell.assign", "Cell a", "cell", "ok", "a old d(key:old) 0 silent"},
    {"Cell.exchangeFun", "Cell b", "cell", "a", "b old d(key:old) 0 silent"},
    {"Array.put", "Array 0 c", "array", "ok", "b c d(key:old) 0 silent"},
    {"Dictionary.put", "Dictionary 1 d", "dict", "ok", "b c d(d key:old) 0 silent"},
    {"Dictionary.remove", "Dictionary key", "dict", "ok", "b c d(d) 0 silent"},
    {"Dictionary.removeAll", "Dictionary", "dict", "ok", "b c d 0 silent"},
    {"Object.<-", "count 1", "object", "ok", "b c d 1 silent"},
    {"Object.ooExch", "count 2", "object", "1", "b c d 2 silent"},
    {"Port.send", "Port e", "port", "ok", "b c d 2 e"},
};

// Runs the same code twice for each row. Inside a space it must raise the error and leave
// everything as it was, and at the top it must give the answer and make the change.
TEST_F(State, OnlyItsOwnSpaceChangesAnEntity) {
  for (const Mutation& each : Mutations) {
    SCOPED_TRACE(each.builtin);
    const std::string before = contents();
    // All rows run as a method, since the attribute builtins need a self and the others are not
    // disturbed by one.
    const std::string code = asMethodOf("Object", callCode(each.builtin, each.inputs));
    EXPECT_EQ(showException(inSpace(code)), "error(kernel(globalState " + std::string(each.entity) + "))");
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(evaluate(code), each.answer);
    EXPECT_EQ(contents(), each.contents);
  }
  // Index 99 is out of range as well, but the space is checked first.
  EXPECT_EQ(showException(inSpace(callCode("Array.put", "Array 99 x"))), "error(kernel(globalState array))");
  EXPECT_EQ(showException(inSpace(callCode("Time.alarm", "1 _"))), "error(kernel(globalState io))");
  // The time is checked before the space.
  EXPECT_THAT(showException(inSpace(callCode("Time.alarm", "foo _"))),
              testing::StartsWith("error(kernel(type"));
  EXPECT_THAT(showException(inSpace(callCode("Time.delay", "foo"))),
              testing::StartsWith("error(kernel(type"));
}

TEST_F(State, ASpaceChangesWhatItHasMadeAndReadsTheRest) {
  // Passes one value, the "old" read from the outer cell, through a new cell, array, cloned
  // dictionary, port and object, each of which must hand it on. The new cell and array start out
  // with count, so a write that was lost would change the result. The final answer is false
  // because the code runs below the top level.
  EXPECT_EQ(show(inSpace(R"(
      putConstant Cell x1; callBI Cell.access x1 x1; putConstant count x2; putConstant 7 x3
      callBI Cell.new x2 x4; callBI Cell.assign x4 x1; callBI Cell.access x4 x1
      callBI Array.new x3 x3 x2 x4; callBI Array.put x4 x3 x1; callBI Array.get x4 x3 x1
      putConstant Dictionary x4; callBI Dictionary.clone x4 x4; callBI Dictionary.put x4 x3 x1; callBI Dictionary.get x4 x3 x1
      createVariable x5; callBI Port.new x5 x4; callBI Port.send x4 x1; inlineDot x5 1 x1
      putConstant Class x4; callBI Object.newObject x4 x4; setSelf x4; callBI Object.<- x2 x1; callBI Object.@ x2 x0
      putConstant Result x1; unify x0 x1; callBI System.onToplevel x0)")),
            "false");
  EXPECT_EQ(show("Result"), "old");
}

TEST_F(State, AnArrayMayBeEmpty) {
  // A high bound far below the low one gives an array without elements. Its high is reported as
  // low minus one, here 4, and even index 5, its low bound, is refused.
  make("Empty", "Array.new", "5 ~134217727 x");
  EXPECT_EQ(call("Array.high", "Empty"), "4");
  EXPECT_EQ(call("Array.get", "Empty 5"), "error(kernel(array <Array> 5))");
}

TEST_F(State, AStreamKeepsTheOrderOfTheSendsAndEndsInAFuture) {
  for (const char* message : {"first", "Unbound", "Future", "last"}) {
    EXPECT_EQ(call("Port.send", std::string("Port ") + message), "ok");
    // The port's place in the stream must survive a collection between any two sends.
    collect();
  }
  bind("Stream", "first|Second|Third|last|End");
  // Compares the terms themselves: the stream must carry the very variable and future that were
  // sent, not copies or their values.
  EXPECT_EQ(term("Second"), term("Unbound"));
  EXPECT_EQ(term("Third"), term("Future"));
  // The end is a future, so outside code that tries to extend the stream has to wait. Only the
  // port can do it, as the next send shows.
  EXPECT_EQ(call("Value.=", "End forged|_"), "suspended");
  call("Port.send", "Port genuine");
  EXPECT_EQ(show(qx_head(term("End"))), "genuine");
}

// A cell whose content is at another site, where it is `remote`.
TEST_F(State, DistributedStateGoesThroughTheHooks) {
  // The hooks are plain function pointers, so their lambdas cannot capture and reach the log and
  // Answer as statics. A static outlives the test, hence the clearing.
  static std::string log;
  log.clear();
  // Notes which hook ran and gives its answer by binding the variable passed in. The result of the
  // unification serves as the builtin's status.
  static constexpr auto Answer = [](const char* hook, TermWord variable) {
    log += hook;
    return qx_unifyTerms(variable, qx_atomFromString("remote"));
  };
  distributionHooks.cellDoAccess = [](CellConst*, TermWord value) { return Answer("access ", value); };
  distributionHooks.cellDoExchange = [](CellConst*, TermWord old, TermWord) {
    return Answer("exchange ", old);
  };
  distributionHooks.cellAtExchange = [](CellConst*, TermWord, TermWord value) {
    return Answer("at ", value);
  };
  distributionHooks.cellAtAccess = [](CellConst*, TermWord, TermWord value) {
    return Answer("peek ", value);
  };
  distributionHooks.cellAssignExchange = [](CellConst*, TermWord, TermWord) {
    // An assignment has no result to hand back, so a fresh variable takes the answer.
    return Answer("assign ", qx_makeVariable());
  };
  distributionHooks.objectExchange = [](CellConst*, TermWord, TermWord old, TermWord) {
    return Answer("ooExch ", old);
  };
  distributionHooks.portSend = [](PortConst*, TermWord message) { return Answer("send", message); };
  // Collections move the entities, so they are looked up by name each time.
  const auto cell = [&] { return qx_as<CellConst>(term("Cell")); };
  const auto port = [&] { return qx_as<PortConst>(term("Port")); };
  cell()->setDistributed(TertiaryState::Proxy, 0);
  port()->setDistributed(TertiaryState::Proxy, 1);
  // With the cell as its state, the object's attributes go through the cell's hooks.
  qx_as<ObjectRecord>(term("Object"))->setState(cell());

  EXPECT_EQ(call("Cell.access", "Cell"), "remote");
  EXPECT_EQ(call("Cell.exchangeFun", "Cell new"), "remote");
  // Refused before any hook is asked, so it leaves nothing in the log. The same holds for ooExch
  // in a space below.
  EXPECT_EQ(showException(inSpace(callCode("Cell.assign", "Cell new"))), "error(kernel(globalState cell))");
  EXPECT_EQ(method("Object.@", "count"), "remote");
  EXPECT_EQ(show(inSpace(asMethodOf("Object", callCode("Object.@", "count")))), "remote");
  EXPECT_EQ(method("Object.<-", "count 1"), "ok");
  EXPECT_EQ(method("Object.ooExch", "count 1"), "remote");
  // The expected text goes through show() too, so that the object in it is printed the same way.
  EXPECT_EQ(showException(inSpace(asMethodOf("Object", callCode("Object.ooExch", "count 1")))),
            show("error(object(exchange Object count 1))"));
  define("AtRedo", builtinCache.atRedo);
  EXPECT_EQ(method("Procedure.apply", "AtRedo [count Redone]"), "ok");
  EXPECT_EQ(show("Redone"), "remote");
  EXPECT_EQ(call("Port.send", "Port _"), "ok");
  // Reading an attribute is "at" at the top and "peek" inside a space. The second "at" comes from
  // the repeated access through AtRedo.
  EXPECT_EQ(log, "access exchange at peek assign ooExch at send");

  // While the owner holds the content, the layer is not asked.
  log.clear();
  // Now the content is held here, in the frame set below, and must be read and changed there
  // directly.
  cell()->setDistributed(TertiaryState::Manager, 0);
  // As the layer's frames, it lies where no collection moves it, and the layer's part keeps its contents.
  distributionHooks.gcDistCellRecurse = [](CellConst* distributed) {
    if (distributed->frame) qx_gcTerm(&distributed->frame->contents);
  };
  TokenFrameRecord* const frame = lowNew<TokenFrameRecord>(FrameValid, term("state(count:5)"));
  cell()->frame = frame;
  // The exchange answers the 5 from the frame and leaves 6 in it, which the calls below find
  // there.
  EXPECT_EQ(method("Object.ooExch", "count 6"), "5");
  EXPECT_THAT(method("Object.@", "missing"), testing::HasSubstr("'(valid) Feature' 1"));
  // A repeated access gives the value, as the access it repeats would have.
  EXPECT_EQ(method("Procedure.apply", "AtRedo [count Again]"), "ok");
  EXPECT_EQ(show("Again"), "6");
  EXPECT_THAT(method("Procedure.apply", "AtRedo [missing _]"), testing::HasSubstr("'(valid) Feature' 1"));
  // The cell gives the record that the object has changed, which shows that both work on the same
  // contents.
  EXPECT_EQ(call("Cell.exchangeFun", "Cell new"), "state(count:6)");
  EXPECT_EQ(log, "");
  // Makes both entities local again and takes the frame off the cell before freeing it, so that
  // nothing reaches it afterwards.
  cell()->setLocal(machine.rootBoard);
  port()->setLocal(machine.rootBoard);
  cell()->frame = nullptr;
  lowDelete(frame);
}

TEST_F(State, ObjectsOfOneClassShareNoVariableAndNoLock) {
  make("Other", "Object.newObject", "Class");
  for (const std::string object : {"Object", "Other"}) {
    // Binds the object's attribute free and its feature own to the object itself. If the two
    // objects shared either variable, the second round would try to unify it with a different
    // object and fail.
    run(asMethodOf(object, "inlineAt free x0; getSelf x1; inlineDot x1 own x2; putConstant Own" + object +
                               " x3; unify x0 x3; unify x0 x1; unify x2 x1"));
    EXPECT_EQ(method("Object.ooGetLock", "LockOf" + object, object), "ok");
  }
  EXPECT_EQ(show("LockOfObject"), "<Lock>");
  EXPECT_NE(term("LockOfObject"), term("LockOfOther"));

  // Whoever read the variable before an assignment keeps it.
  run(asMethodOf("Object", "putConstant new x0; inlineAssign free x0"));
  EXPECT_EQ(term("OwnObject"), term("Object"));
}

TEST_F(State, MissingAttributesAndLocksAreObjectErrors) {
  // A class without attributes. Its objects must give an object error naming the operation, the
  // object and its inputs.
  make("PlainClass", "Class.new", "class(FastMeth:Methods Defaults:Methods Attr:none) false true");
  make("Plain", "Object.newObject", "PlainClass");
  // An object without these parts has to come through a collection too.
  collect();
  EXPECT_EQ(method("Object.@", "count", "Plain"), show("error(object('@' Plain count))"));
  EXPECT_EQ(method("Object.<-", "count 1", "Plain"), show("error(object('<-' Plain count 1))"));
  EXPECT_EQ(method("Object.ooExch", "count 1", "Plain"), show("error(object(ooExch Plain count 1))"));
  EXPECT_EQ(method("Object.ooGetLock", "_", "Plain"), show("error(object(locking Plain))"));
  EXPECT_THAT(call("Object.new", "PlainClass init _"), testing::HasSubstr("'Class' 1"));
}

TEST_F(State, SendingChangesSelfUntilTheMethodReturns) {
  // Reads and writes count on whatever self is at the time, which makes it show whose method is
  // running.
  define("Increment", procedure(0, "inlineAt count x0; inlinePlus1 x0 x0; inlineAssign count x0; return"));
  EXPECT_EQ(call("Object.new", "Class Increment Other"), "ok");
  // Other has counted to 1 on creation, and the send takes it to 2. The second call must work on
  // Object again and give 1. Had self stayed with Other, the answer would be 3.
  EXPECT_EQ(evaluate(asMethodOf("Object", callCode("Object.send", "Increment Class Other") +
                                              callCode("Object.,", "Class Increment") + "inlineAt count x0")),
            "1");
  EXPECT_EQ(method("Object.@", "count", "Other"), "2");
}

// Two threads count under the object's lock and report to a port. A third is stopped inside the lock by an
// injected exception, which must free the lock. When all are done, the object is finalised.
TEST_F(State, ACounterFromBirthToFinalisation) {
  // Takes the lock of self and holds it while the body runs. The label done is where the thread
  // goes on after the locked part.
  const auto locked = [&](const std::string& body) {
    return procedure(0, "createVariable x0; callBI Object.ooGetLock x0; lockThread done x0\n" + body +
                            "\nreturn\ndone: return");
  };
  // Does nothing, but a call to it is a point where another thread can get its turn.
  define("Pause", procedure(0, "return"));
  // Pauses between reading count and writing it back, keeping the new number in y0 because the x
  // registers do not last over a call. Without the lock two threads could read the same number and
  // report it twice.
  define("Count", locked(R"(allocateL 1; inlineAt count x0; inlinePlus1 x0 x0; move x0 y0
                            putConstant Pause x0; call x0 0
                            move y0 x0; deAllocateL; inlineAssign count x0; putConstant Port x1; callBI Port.send x1 x0)"));
  // Publishes its thread as Holder and then waits for a variable that nobody binds, so nothing but
  // the injected exception ends it.
  define("Hold", locked("callBI Thread.this x0; putConstant Holder x1; unify x0 x1; createVariable x0; "
                        "callBI Value.wait x0"));
  define("Finalise", procedure(1, "putConstant Finalised x1; unify x0 x1; return"));
  call("Finalize.setHandler", "Finalise");
  make("Counter", "Object.newObject", "Class");
  call("Finalize.register", "Counter gone");
  // The threads find the object through this cell. The other names that refer to it are
  // overwritten next, so that they do not keep it alive.
  call("Cell.assign", "Cell Counter");
  for (const char* name : {"Counter", "Out", "CallOutput"}) define(name, atoms::nil);

  // Fetches the object from the cell for each message, so no thread has to hold on to it between
  // messages.
  const auto send = [](const std::string& message) {
    return "putConstant Cell x2; callBI Cell.access x2 x2; putConstant Class x1; putConstant " + message +
           " x0; callBI Object.send x0 x1 x2\n";
  };
  // Collecting and switching as often as possible brings out the interleavings that the lock must
  // withstand.
  collectBetweenSlices();
  yieldAtEveryCheckPoint();
  // Hold runs first and gets the lock, so both counting threads must queue behind it.
  run(send("Hold"));
  for (int thread = 0; thread < 2; ++thread) spawn(send("Count") + send("Count") + send("Count"));
  runUntilIdle();
  // Still no message, though both threads have had their turn: the lock keeps them out.
  EXPECT_TRUE(qx_isRef(term("Stream")));
  run(callCode("Thread.injectException", "Holder stop"));
  EXPECT_EQ(raised(), "stop");
  // Two threads count three times each. An unbroken row from 1 to 6 shows that no number was lost
  // or repeated, and that the sends, made inside the lock, kept their order. The list is rebuilt
  // because the stream itself has an open end.
  EXPECT_EQ(show(qx_makeList(qx_listToVector(term("Stream")))), "[1 2 3 4 5 6]");
  // The variable is still unbound here, as the cell still refers to the object.
  EXPECT_TRUE(qx_isRef(term("Finalised")));
}

// Runs random operations on a dictionary, which lives in a space that is cloned again and again.
class RandomDictionary : public BuiltinTest {
 protected:
  // Makes 200 keys of five kinds: names, atoms, small integers, negative integers and integers of
  // more than twenty digits. For index 2 these are Name2, a2, 2, ~129 and 12 followed by twenty
  // zeros.
  RandomDictionary() {
    for (int index = 0; index < 40; ++index) {
      const std::string number = std::to_string(index);
      make("Name" + number, "Name.new");
      keys.insert(keys.end(), {"Name" + number, "a" + number, number, "~" + std::to_string(index * 64 + 1),
                               "1" + number + "00000000000000000000"});
    }
  }

  // Code for the dictionary in y0, which ends in a failure unless the model has foreseen every answer.
  std::string randomOperation(bool growing) {
    const std::string& key = keys[random() % keys.size()];
    // The model is changed while the code is written, long before it runs, so the code has to run
    // in the order in which it was generated. An absent key is expected to give none, which no
    // stored value v(...) can equal.
    const std::string old = model.contains(key) ? model[key] : "none";
    std::string code = "move y0 x1; putConstant " + key + " x2; putConstant none x3\n" +
                       "callBI Dictionary.condGet x1 x2 x3 x0; putConstant " + old + " x3; unify x0 x3\n";
    // When growing, one operation in ten removes and the rest put. Otherwise it is the reverse,
    // nine in ten remove. The key to remove may be absent, which must do no harm.
    if ((random() % 10 == 0) == growing) {
      model.erase(key);
      return code + "callBI Dictionary.remove x1 x2\n";
    }
    model[key] = "v(" + std::to_string(random() % 1000) + ")";
    return code + "putConstant " + model[key] + " x3; callBI Dictionary.put x1 x2 x3\n";
  }

  // The fields come in the order of their texts, which is no matter, because the record is
  // compared as a value.
  std::string modelRecord() const {
    std::string fields;
    for (const auto& [key, value] : model) fields += " " + key + ":" + value;
    return "d(" + fields + ")";
  }

  std::vector<std::string> keys;
  std::map<std::string, std::string> model;
  std::mt19937 random{7};
};

TEST_F(RandomDictionary, AgreesWithAMapThroughCollectionsAndClones) {
  define("Script", procedure(1, "callBI Dictionary.new x1; unify x0 x1; return"));
  make("Space", "Space.new", "Script");
  for (int round = 0; round < 40; ++round) {
    // Taken before the code is generated, as randomOperation already moves the model on to the
    // state after the round.
    const std::string before = modelRecord();
    // The dictionary is kept in y0, from where each operation loads it again.
    std::string code = "allocateL 1; move x0 y0\n";
    // In each ten rounds the first four mostly add and the other six mostly remove, so the
    // dictionary both grows and shrinks.
    for (int step = 0; step < 150; ++step) code += randomOperation(round % 10 < 4);
    define("Script", procedure(1, code + "return"));
    make("Clone", "Space.clone", "Space");
    call("Space.inject", "Clone Script");
    collect();
    // One wrong answer makes a unification fail and with it the space, so "succeeded" covers all
    // 150 operations.
    ASSERT_EQ(call("Space.ask", "Clone"), "succeeded") << "round " << round;

    // The original has seen nothing of that.
    make("Original", "Space.merge", "Space");
    make("Record", "Dictionary.toRecord", "d Original");
    ASSERT_EQ(call("Value.==", "Record " + before), "true") << "round " << round;
    make("Entries", "Dictionary.entries", "Original");
    make("Rebuilt", "List.toRecord", "d Entries");
    EXPECT_EQ(call("Value.==", "Record Rebuilt"), "true");
    // Merging has used up the original, so the next round goes on with the clone, whose content
    // the model now describes.
    define("Space", term("Clone"));
  }
}

TEST_F(State, ADictionaryListsItsKeysAndItemsAndPassesOnItsSafeFlag) {
  EXPECT_EQ(call("Dictionary.keys", "Dictionary"), "[key]");
  EXPECT_EQ(call("Dictionary.items", "Dictionary"), "[old]");
  call("Dictionary.markSafe", "Dictionary");
  // The clone is made before removeAll, which clears both the entries and the flag of the
  // original. The clone must keep the two.
  make("Clone", "Dictionary.clone", "Dictionary");
  call("Dictionary.removeAll", "Dictionary");
  EXPECT_FALSE(qx_as<DictionaryConst>(term("Dictionary"))->safe);
  EXPECT_TRUE(qx_as<DictionaryConst>(term("Clone"))->safe);
  EXPECT_EQ(call("Dictionary.get", "Clone key"), "old");
}

}  // namespace
