/*
 * Reads and writes the machine's settings by name through Property.get, Property.put and
 * Property.condGet, and compares the shown answers. A name stands for one setting, such as gc.min,
 * or for a group, such as gc, which is read as a record and written from one. The settings,
 * config, the status word and the distribution hooks are shared state, so a test that steps
 * through several values depends on the order of its rows. A collection can itself move a gc
 * setting, which is why some tests first stop the collections between slices.
 */
#include "builtins/properties.h"

#include <gmock/gmock.h>

#include <set>

#include "builtins/system_properties.h"
#include "machine/distribution_hooks.h"
#include "os/status_word.h"
#include "support/config.h"
#include "terms/record.h"
#include "tests/support/machine/machine_test.h"

namespace {

using testing::EndsWith;

class Properties : public MachineTest {
 protected:
  // The quotes make a dotted name such as gc.min a single atom.
  std::string get(const std::string& name) { return call("Property.get", "'" + name + "'"); }
  std::string put(const std::string& name, const std::string& value) {
    return call("Property.put", "'" + name + "' " + value);
  }

  // Without the scheduler, which would serve the request.
  bool putRequestsCollection(const std::string& name, const std::string& value) {
    TermWord arguments[] = {term("'" + name + "'"), term(value)};
    const BuiltinStatus status = findBuiltin("Property.put")->function(arguments, nullptr);
    // Taking the bit also clears it, so a request made by one call is not counted for the next.
    const bool requested = statusWord.take(StatusBit::CollectGarbage);
    // The builtin must yield exactly when it has asked for a collection, so that the request is
    // served before the thread goes on.
    EXPECT_EQ(status, requested ? StatusYield : StatusProceed);
    return requested;
  }
};

TEST_F(Properties, GroupsHaveTheirFieldsAndDefaults) {
  // Each collection sets the next threshold, and one between every slice would leave none at its default.
  collectBetweenSlices(false);
  const char* const arguments[] = {"-x", "a b"};
  // config now points into the local array, which must stay alive while application is read.
  config.applicationArgs = arguments;
  config.applicationArgCount = 2;
  // The expected texts are unified with the values. A `_` therefore accepts whatever varies
  // between runs, while a field that is missing, extra or different makes the row fail.
  const std::pair<const char*, const char*> rows[] = {
      {"threads", "threads(created:_ runnable:1 min:4 max:8192)"},
      {"priorities", "priorities(high:10 medium:10)"},
      {"time", "time(copy:0 gc:0 propagate:0 run:0 system:_ total:_ user:_ idle:_ detailed:false)"},
      {"gc",
       "gc(min:1048576 max:67108864 free:75 tolerance:20 on:true threshold:2097152 size:_ codeCycles:5 "
       "active:_)"},
      {"print", "print(depth:5 width:20)"},
      {"fd", "fd(variables:_ propagators:_ invoked:_ threshold:_)"},
      {"spaces", "spaces(committed:_ cloned:_ created:_ failed:_ succeeded:_)"},
      {"errors", "errors(debug:true thread:20 depth:5 width:20)"},
      {"messages", "messages(gc:false idle:false)"},
      {"memory", "memory(atoms:_ names:_ freelist:_ code:_ heap:_)"},
      {"limits", "limits('int.min':~134217727 'int.max':134217727 'bytecode.xregisters':10000)"},
      {"application", "application(args:['-x' 'a b'] url:'' gui:false)"},
      {"platform", "platform(name:'win32-i486' os:win32 arch:i486)"},
      {"kelmir",
       "kelmir(version:1#5 flowbuffertime:1000 flowbuffersize:1000000 debug:0 seifHandler:true "
       "minimal:false useAltVarProtocol:false)"},
      {"dpTable",
       "dpTable(defaultOwnerTableSize:100 defaultBorrowTableSize:100 lowLimit:20 expandFactor:200 "
       "buffer:50 worthwhileRealloc:200)"},
      {"qx.version", "'1.0.1'"},
  };
  for (const auto& [name, expected] : rows) {
    const std::string value = get(name);
    // get() has left the value under Out, so no other call may come between the two.
    EXPECT_EQ(call("Value.=", std::string("Out ") + expected), "ok") << value;
  }
}

// This finds a row that is wired to another row's variable.
// 10,007 slots of 8 bytes, with room for 7,505 atoms before the table first grows.
TEST_F(Properties, TheAtomTableHasRoomForTenThousandAtomsFromTheStart) {
  // The slots alone take 8 * 10007 = 80056 bytes.
  EXPECT_GT(std::stol(get("memory.atoms")), 8 * 10007);
}

// Changes one setting by its own name, checks that no other has moved, then puts the old value
// back, through the group where there is one, and checks again.
TEST_F(Properties, EachSettingChangesItselfAloneOnItsOwnAndThroughItsGroup) {
  std::vector<std::string> settings;
  for (const SystemProperty& property : systemProperties()) {
    const std::string name = property.name;
    // Groups have no dot in their names and are left out here. errors.handler takes a procedure,
    // so the plain values used below do not fit it.
    if (property.put && name.find('.') != std::string::npos && name != "errors.handler")
      settings.push_back(name);
  }
  // Reads all the settings anew, so comparing two such maps reveals a side effect on any of them.
  const auto values = [&] {
    std::map<std::string, std::string> all;
    for (const std::string& name : settings) all[name] = get(name);
    return all;
  };
  // In these groups the field is not simply the rest of the name after the first dot:
  // internal.ip.debug is written as the field debugIP of internal.
  const std::map<std::string, std::string> otherFeatures = {{"kelmir.debug", "debugKelmir"},
                                                            {"internal.suspension", "showSuspension"},
                                                            {"internal.stop", "stopOnToplevelFailure"},
                                                            {"internal.ip.debug", "debugIP"}};
  // These are put back under their own names instead of through a group.
  const std::set<std::string> withoutGroup = {"qx.standalone", "qx.style.useFutures", "close.time",
                                              "internal.propLocation", "kelmir.timeout"};
  const auto before = values();
  for (const auto& [name, old] : before) {
    auto after = before;
    const bool isBytes = name == "gc.min" || name == "gc.max";
    // The new value must not push a neighbour. 8388608 lies between the gc bounds 1048576 and
    // 67108864, and 64 lies between the thread bounds 4 and 8192 and also fits the settings
    // limited to 1 to 100.
    after[name] = old == "true" ? "false" : old == "false" ? "true" : isBytes ? "8388608" : "64";
    EXPECT_EQ(put(name, after[name]), "ok") << name;
    EXPECT_EQ(values(), after) << name;

    const std::string group = name.substr(0, name.find('.'));
    // For gc.min the group is gc and the field is min, so the old value goes back as
    // any(min:1048576). The label of the record does not matter.
    const std::string feature =
        otherFeatures.contains(name) ? otherFeatures.at(name) : name.substr(group.size() + 1);
    withoutGroup.contains(name) ? put(name, old) : put(group, "any(" + feature + ":" + old + ")");
    // Stops at the first difference, since the later settings are compared with the same starting
    // values.
    ASSERT_EQ(values(), before) << name;
  }
}

TEST_F(Properties, BoundsPushEachOtherOnTheirOwnAndGiveWayInARecord) {
  // A collection raises a maximum below its next threshold, so the bounds are read between none.
  collectBetweenSlices(false);
  // Each row starts from the bounds the row before it left. Alone, threads.min 9000 lifts the
  // maximum from 8192 to 9000. In a record, threads behaves as if min came first and were held to
  // the present maximum: from 1 and 1, min:50 stays at 1 and max becomes 20; from 1 and 20, min
  // becomes 10 and max:5 is raised to 10.
  const struct {
    const char *name, *value, *min, *max;
  } rows[] = {
      {"threads.min", "9000", "9000", "9000"},
      {"threads.max", "0", "1", "1"},
      {"threads", "t(min:50 max:20)", "1", "20"},
      {"threads", "t(min:10 max:5)", "10", "10"},
      {"gc.min", "134217728", "134217728", "134217728"},
      {"gc.max", "16777217", "16777216", "16777216"},
      {"gc", "g(min:1099511627776 max:0)", "2147482624", "2147482624"},
  };
  for (const auto& row : rows) {
    // Any name that does not start with g is taken for threads, so rows for a third group need a
    // change here.
    const std::string group = row.name[0] == 'g' ? "gc" : "threads";
    EXPECT_EQ(put(row.name, row.value), "ok");
    EXPECT_EQ(get(group + ".min") + " " + get(group + ".max"), std::string(row.min) + " " + row.max)
        << row.value;
  }
}

TEST_F(Properties, SomeSettingsAskForACollection) {
  // 4194304 is above the default threshold of 2097152, so the threshold is lifted and nothing
  // needs collecting.
  EXPECT_FALSE(putRequestsCollection("gc.min", "4194304"));
  EXPECT_EQ(get("gc.threshold"), "4194304");
  // A maximum equal to the threshold asks for nothing. The next one, 1048576, is below it and
  // does.
  EXPECT_FALSE(putRequestsCollection("gc.max", "4194304"));
  EXPECT_TRUE(putRequestsCollection("gc.max", "1048576"));
  // The gc group asks for a collection even when it sets a value that already holds.
  EXPECT_TRUE(putRequestsCollection("gc", "gc(on:true)"));
  EXPECT_TRUE(putRequestsCollection("dpTable.buffer", "1"));
  EXPECT_FALSE(putRequestsCollection("dpTable", "dpTable(lowLimit:0)"));
}

TEST_F(Properties, BadValuesAreRefused) {
  // A wrong type under a setting's own name is a type error, but inside a group it names the field
  // and the type, as for gc(min:foo). A number out of range is a type error in both. An unbound
  // value suspends for errors.handler, yet is refused for print.depth.
  const struct {
    const char *name, *value, *ending;
  } rows[] = {
      {"priorities.high", "0", " 'Int[1..100]' 2 nil))"},
      {"dpTable.lowLimit", "101", " 'Int[1..100]' 2 nil))"},
      {"gc", "gc(free:101)", " 'Int[1..100]' 2 nil))"},
      {"print.depth", "134217728", " 'Int>=0' 2 nil))"},
      {"print.depth", "_", " 'Int>=0' 2 nil))"},
      {"print", "print(depth:~1)", " 'Int>=0' 2 nil))"},
      {"gc.max", "2147483648", " 'Int>=0' 2 nil))"},
      {"gc.on", "1", " 'Bool' 2 nil))"},
      {"gc", "1", " 'SRecord' 2 nil))"},
      {"errors.handler", "$Value.=", " 'Procedure/1' 2 nil))"},
      {"errors.handler", "_", "suspended"},
      {"gc", "gc(min:foo)", "error(system(putProperty min 'Int'))"},
      {"gc", "gc(on:0)", "error(system(putProperty on 'Bool'))"},
      {"gc.threshold", "1", "error(system(putProperty 'gc.threshold'))"},
      {"limits", "limits", "error(system(putProperty limits))"},
  };
  for (const auto& row : rows) EXPECT_THAT(put(row.name, row.value), EndsWith(row.ending)) << row.name;
  EXPECT_THAT(call("Property.get", "unit"), EndsWith(" 'Atom' 1 nil))"));
  EXPECT_EQ(get("internal"), "error(system(getProperty internal))");
  EXPECT_EQ(call("Property.condGet", "internal 7"), "error(system(condGetProperty internal))");

  // Pretends that distribution is active, in which case minimal must be refused and keep its
  // value. The hook is global and is put back right after.
  const auto wasActive = std::exchange(distributionHooks.dpIsActive, [] { return true; });
  EXPECT_EQ(put("kelmir", "k(minimal:true)") + get("kelmir.minimal"), "error(dp(modelChoose))false");
  distributionHooks.dpIsActive = wasActive;

  // A property belongs to the whole machine, so a script inside a space may not set it.
  define("Script", procedure(1, "putConstant mine x0; callBI Property.put x0 x0; return"));
  EXPECT_EQ(call("Space.new", "Script"), "error(kernel(globalState putProperty))");
}

TEST_F(Properties, AGroupIsAppliedAsFarAsItIsKnown) {
  // The width takes effect although the depth is still unbound and holds up the rest.
  EXPECT_EQ(put("print", "print(width:7 depth:Depth)"), "suspended");
  EXPECT_EQ(get("print"), "print(depth:5 width:7)");
  // Binding the variable resumes the waiting put. Within the group a depth that is too large is
  // cut to 2147483647 instead of being refused.
  bind("Depth", "4294967296");
  EXPECT_EQ(get("print"), "print(depth:2147483647 width:7)");
}

TEST_F(Properties, AnyOtherAtomHoldsWhatItIsGiven) {
  EXPECT_EQ(get("other"), "system(system(getProperty other))");
  EXPECT_EQ(call("Property.condGet", "other 7"), "7");
  put("other", "f(X)");
  // The stored term must survive the collection with its variable still the same one, or the
  // binding of X would not show in it.
  collect();
  bind("X", "1");
  EXPECT_EQ(call("Property.condGet", "other 7"), "f(1)");
  EXPECT_EQ(userProperty(term("'qx.home'")), qx_atomFromString(config.home));
}

}  // namespace
