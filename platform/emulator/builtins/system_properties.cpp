/*
 * Builds one static table that pairs each property name with a function that reads it and, if it
 * can be written, one that writes it. A single property is written through putValue and a group's
 * record through putFields; both check the kind of the value and then call Setting::put, which
 * checks the range and stores. The rows refer to live variables of config, machine and statistics,
 * so a read shows the state of the moment. A group is read by searching the same table for names
 * with its prefix, but it is written through a hand-made list of fields.
 */
#include "builtins/system_properties.h"

#include "builtins/args.h"
#include "builtins/properties.h"
#include "common/identity.h"
#include "machine/distribution_hooks.h"
#include "machine/statistics.h"
#include "os/clock.h"
#include "os/status_word.h"
#include "support/config.h"

namespace {

// What a setting accepts, and how it is stored.

struct Range {
  // Used as the text of the type error. Both bounds below are inclusive.
  const char* type;
  int least;
  int most;
};

// Settings are recognized by the address of their range, not by its contents, so a truth value has
// to point to this very object; a copy of it would be taken for a range of integers.
constexpr Range Truth{"Bool", false, true};
constexpr Range Natural{"Int>=0", 0, SmallIntMax};
// Has the same text as Natural but reaches further. It serves for sizes in bytes and for the
// fields of groups.
constexpr Range LargeNatural{"Int>=0", 0, INT32_MAX};
constexpr Range Percent{"Int[1..100]", 1, 100};

struct Setting {
  bool hasKind(TermWord value) const { return range == &Truth ? qx_isBool(value) : qx_isInt(value); }

  BuiltinStatus put(long number, const Range& accepted) const {
    // The number is narrowed to int only after this check. Cut down first, 4294967301 would pass
    // as 5.
    if (number < accepted.least || number > accepted.most) return raiseTypeError(1, accepted.type);
    return store(static_cast<int>(number));
  }

  // Not owned: it points to one of the constants above, which last as long as the program.
  const Range* range;
  // Answers a status because storing may also fail or ask the caller to yield.
  std::function<BuiltinStatus(int)> store;
};

// For a setting that any accepted value can be given without more ado.
Setting setting(const Range& range, std::function<void(int)> store) {
  // The comma runs the store and then answers StatusProceed, which adapts a plain store to the
  // type that Setting needs.
  return {&range, [store = std::move(store)](int value) { return store(value), StatusProceed; }};
}

Setting stored(bool& place) {
  // The variable is held by reference, so it has to outlive the setting. The rows of the table
  // keep theirs to the end of the program.
  return setting(Truth, [&place](int value) { place = value != 0; });
}

Setting stored(int& place, const Range& range = Natural) {
  return setting(range, [&place](int value) { place = value; });
}

long numberOf(TermWord value, long most) {
  // A truth value becomes 1 or 0. An integer is clamped, so every negative one becomes -1, which
  // is below the least value of each range, and one of any size fits a long. With INT32_MAX as
  // most, 5000000000 becomes 2147483647; with INT64_MAX it stays as it is and is later refused as
  // too large.
  return qx_isBool(value) ? value == names::true_ : qx_clampInt(value, -1, most);
}

// A value on its own is not waited for.
BuiltinStatus putValue(const Setting& setting, TermWord value) {
  if (!setting.hasKind(value)) return raiseTypeError(1, setting.range->type);
  // The wide limit keeps a number that is too large out of range, so it raises a type error
  // instead of being cut down.
  return setting.put(numberOf(value, INT64_MAX), *setting.range);
}

struct GroupField {
  const char* feature;
  Setting setting;
};

// The fields of a group's record are optional and are waited for, and their integers may have any size. Those
// in front of a bad one have been stored by then.
BuiltinStatus putFields(TermWord record, std::initializer_list<GroupField> fields) {
  if (!qx_isRecord(record)) return raiseTypeError(1, "SRecord");
  for (const auto& [text, setting] : fields) {
    const TermWord feature = qx_atomFromString(text);
    const TermWord field = RecordView(record).find(feature);
    // A missing field leaves its setting as it was.
    if (!field) continue;
    if (!qx_isDetermined(field)) return qx_suspendOn(field);
    if (!setting.hasKind(qx_deref(field))) {
      // Names the feature, because a type error could only point to the record as a whole. A
      // number of the right kind but out of range still gets the type error from put.
      const TermWord expected = qx_atomFromString(setting.range == &Truth ? "Bool" : "Int");
      return raiseException(atoms::error, atoms::system, "putProperty", {feature, expected});
    }
    // A field that is a natural number is given the wider range, which together with the clamping
    // to INT32_MAX lets any integer from 0 up pass: 5000000000 for the print width is stored as
    // 2147483647, while print.width on its own refuses it. Percentages keep their range, so 200 is
    // refused in both ways.
    const Range& accepted = setting.range == &Natural ? LargeNatural : *setting.range;
    QX_TRY(setting.put(numberOf(qx_deref(field), INT32_MAX), accepted));
  }
  return StatusProceed;
}

// The settings that do more than store their value.

BuiltinStatus requestCollection() {
  statusWord.set(StatusBit::CollectGarbage);
  return StatusYield;
}

BuiltinStatus collectIfPastMaximum() {
  // The threshold can lie above a maximum that has just been lowered. It is not corrected here; a
  // collection is requested instead. With a threshold of 8000 and a new maximum of 5000 the writer
  // yields.
  return config.gcThresholdKb > config.gcMaxKb ? requestCollection() : StatusProceed;
}

BuiltinStatus storeGcMin(int bytes) {
  // The division rounds down, so a size that is no whole number of kilobytes reads back smaller
  // than it was written.
  config.gcMinKb = bytes / Kilobyte;
  // The bound written last wins: a minimum above the maximum lifts the maximum, and the threshold
  // is kept from falling below the new minimum.
  config.gcMaxKb = std::max(config.gcMaxKb, config.gcMinKb);
  config.gcThresholdKb = std::max(config.gcThresholdKb, config.gcMinKb);
  return collectIfPastMaximum();
}

BuiltinStatus storeGcMax(int bytes) {
  config.gcMaxKb = bytes / Kilobyte;
  // The mirror image of storeGcMin: a maximum below the minimum pulls the minimum down with it.
  config.gcMinKb = std::min(config.gcMinKb, config.gcMaxKb);
  return collectIfPastMaximum();
}

// Settings count frames, while config counts words. Zero is taken as one frame, and the upper
// limit matters for groups, whose fields may go up to INT32_MAX.
int stackWords(int frames) { return std::clamp(frames, 1, SmallIntMax) * static_cast<int>(Frame::Words); }

void storeStackMin(int frames) {
  config.stackMinWords = stackWords(frames);
  // As with the collector's bounds, the new value wins and drags the other one along, so the
  // minimum never exceeds the maximum.
  config.stackMaxWords = std::max(config.stackMaxWords, config.stackMinWords);
}

void storeStackMax(int frames) {
  config.stackMaxWords = stackWords(frames);
  config.stackMinWords = std::min(config.stackMinWords, config.stackMaxWords);
}

// The limit is needed for putFd: a field of a group may be as large as INT32_MAX, whereas
// fd.threshold on its own is already held to SmallIntMax.
void storeFdThreshold(int threshold) { fdThresholdOps.set(std::min(threshold, SmallIntMax)); }

BuiltinStatus storeKelmirMinimal(int on) {
  // Asked before the store, so a refused write changes nothing. While the hook answers true, even
  // writing the present value raises the exception.
  if (distributionHooks.dpIsActive()) return raiseException(atoms::error, atoms::dp, "modelChoose");
  config.kelmirMinimal = on != 0;
  return StatusProceed;
}

BuiltinStatus putErrorHandler(TermWord handler) {
  // Unlike a value that goes through putValue, an unbound handler is waited for.
  if (qx_isRef(handler)) return qx_suspendOn(handler);
  // The order matters: the arity may be asked only of a term that is known to be a procedure.
  if (!qx_isProcedure(handler) || qx_procArity(qx_constObject(handler)) != 1) {
    return raiseTypeError(1, "Procedure/1");
  }
  machine.exceptionHandler = handler;
  return StatusProceed;
}

// Writing the groups.

// Here the bound that is being set gives way to the other one.
BuiltinStatus putThreads(TermWord record) {
  // The fields are stored one after the other, the minimum first and against the old maximum. With
  // an old maximum of 100 frames, a record with min 200 and max 400 ends with 100 and 400.
  const auto storeMin = [](int frames) {
    config.stackMinWords = std::min(stackWords(frames), config.stackMaxWords);
  };
  const auto storeMax = [](int frames) {
    config.stackMaxWords = std::max(stackWords(frames), config.stackMinWords);
  };
  return putFields(record, {{"min", setting(Natural, storeMin)}, {"max", setting(Natural, storeMax)}});
}

BuiltinStatus putPriorities(TermWord record) {
  return putFields(record, {{"high", stored(config.highPriorityRatio, Percent)},
                            {"medium", stored(config.mediumPriorityRatio, Percent)}});
}

BuiltinStatus putTime(TermWord record) {
  return putFields(record, {{"detailed", stored(config.timeDetailed)}});
}

BuiltinStatus putGc(TermWord record) {
  // The two sizes are stored as they come, without the adjustments of storeGcMin and storeGcMax,
  // because the record may change both and the first one should not be judged against an old
  // partner.
  QX_TRY(
      putFields(record, {{"min", setting(LargeNatural, [](int bytes) { config.gcMinKb = bytes / Kilobyte; })},
                         {"max", setting(LargeNatural, [](int bytes) { config.gcMaxKb = bytes / Kilobyte; })},
                         {"codeCycles", stored(config.gcCodeCycles)}}));
  // Now that both are known, the minimum wins: min 8000000 with max 4000000 leaves both at the
  // minimum.
  config.gcMaxKb = std::max(config.gcMaxKb, config.gcMinKb);
  QX_TRY(putFields(record, {{"free", stored(config.gcFreePercent, Percent)},
                            {"tolerance", stored(config.gcTolerancePercent, Percent)},
                            {"on", stored(config.gcOn)}}));
  // Asked once at the end, so that a request for a collection cannot cut the record short.
  return collectIfPastMaximum();
}

BuiltinStatus putPrint(TermWord record) {
  return putFields(record, {{"width", stored(config.printWidth)}, {"depth", stored(config.printDepth)}});
}

BuiltinStatus putFd(TermWord record) {
  return putFields(record, {{"threshold", setting(Natural, storeFdThreshold)}});
}

BuiltinStatus putErrors(TermWord record) {
  return putFields(record, {{"debug", stored(config.errorDebug)},
                            {"thread", stored(config.errorThreadDepth)},
                            {"width", stored(config.errorPrintWidth)},
                            {"depth", stored(config.errorPrintDepth)}});
}

BuiltinStatus putMessages(TermWord record) {
  return putFields(record,
                   {{"gc", stored(config.showGcMessages)}, {"idle", stored(config.showIdleMessages)}});
}

BuiltinStatus putInternal(TermWord record) {
  // The features are listed by hand and need not match the property names: internal.suspension is
  // showSuspension here, and internal.stop is stopOnToplevelFailure.
  return putFields(record, {{"debug", stored(machine.debugMode)},
                            {"showSuspension", stored(config.showSuspension)},
                            {"stopOnToplevelFailure", stored(config.stopOnToplevelFailure)},
                            {"debugIP", stored(config.debugIp)}});
}

BuiltinStatus putKelmir(TermWord record) {
  // The last field, minimal, gives its Setting directly, because its store can raise an exception,
  // which the helper setting has no way to pass on.
  return putFields(record, {{"debugKelmir", stored(config.debugKelmir)},
                            {"flowbuffersize", stored(config.flowBufferSize)},
                            {"flowbuffertime", stored(config.flowBufferTimeMs)},
                            {"seifHandler", stored(config.seifHandler)},
                            {"useAltVarProtocol", stored(config.useAltVarProtocol)},
                            {"minimal", {&Truth, storeKelmirMinimal}}});
}

BuiltinStatus putDpTable(TermWord record) {
  // These fields are only stored. The request for a collection that tableSetting adds is left out,
  // so the loop gets through the record without yielding.
  return putFields(record, {{"defaultOwnerTableSize", stored(config.defaultOwnerTableSize)},
                            {"defaultBorrowTableSize", stored(config.defaultBorrowTableSize)},
                            {"lowLimit", stored(config.tableLowLimit)},
                            {"expandFactor", stored(config.tableExpandFactor)},
                            {"buffer", stored(config.tableBuffer)},
                            {"worthwhileRealloc", stored(config.tableWorthwhileRealloc)}});
}

// The kinds of row.

TermWord toTerm(bool truth) { return qx_makeBool(truth); }
// A bool goes to the overload above, which is the better match; without that one it would come out
// as the integer 1 or 0.
TermWord toTerm(std::integral auto number) { return qx_intFromLong(static_cast<long>(number)); }
// Without this overload a pointer to text would silently convert to bool. Null is accepted, so a
// row may show a text that has not been set.
TermWord toTerm(const char* text) { return qx_atomFromString(text ? text : ""); }

// Shows what a function answers.
SystemProperty computed(const char* name, auto compute) {
  // The function runs anew at each read; nothing is remembered between reads.
  return {name, [compute] { return toTerm(compute()); }};
}

SystemProperty computed(const char* name, auto compute, Setting setting) {
  // The reading half is borrowed from the overload above, so both kinds of row turn their values
  // into terms in the same way.
  return {name, computed(name, compute).get,
          [setting = std::move(setting)](TermWord value) { return putValue(setting, value); }};
}

SystemProperty constant(const char* name, auto value) {
  return computed(name, [value] { return value; });
}

// Shows a variable, which only a setting, if there is one, changes.
SystemProperty shown(const char* name, const auto& place, std::same_as<Setting> auto... setting) {
  // The reference is followed at each read, so the row shows the present value. The parameter pack
  // stands for an optional setting: without one, the overload of computed that cannot be written
  // is chosen.
  return computed(
      name, [&place] { return place; }, setting...);
}

SystemProperty flag(const char* name, bool& place) { return shown(name, place, stored(place)); }

SystemProperty number(const char* name, int& place, const Range& range = Natural) {
  return shown(name, place, stored(place, range));
}

SystemProperty kilobytes(const char* name, const auto& place, std::same_as<Setting> auto... setting) {
  // Widened before multiplying, since 3000000 kilobytes in bytes are already more than an int
  // holds.
  return computed(
      name, [&place] { return int64_t{place} * Kilobyte; }, setting...);
}

SystemProperty frames(const char* name, const int& words, void (*store)(int)) {
  // Undoes stackWords: a limit written as 50 frames is kept in words and reads back as 50.
  return computed(
      name, [&words] { return words / static_cast<int>(Frame::Words); }, setting(Natural, store));
}

SystemProperty detailedTime(const char* name, const TimeAccount& account) {
  // Shows 0 while detailed timing is off, even if the account holds time from before.
  return computed(name, [&account] { return config.timeDetailed ? account.totalMs : 0; });
}

// The distribution layer resizes its tables during a collection.
SystemProperty tableSetting(const char* name, int& place, const Range& range = Natural) {
  // The value is stored before the collection is requested, so the collection already finds the
  // new one.
  return shown(name, place,
               Setting{&range, [&place](int value) { return place = value, requestCollection(); }});
}

// Its record has a field for each property under its name, but for the one that is left out.
SystemProperty group(const char* name, BuiltinStatus (*put)(TermWord) = nullptr,
                     std::string_view leftOut = {}) {
  const auto get = [name, leftOut] {
    // The point at the end keeps out names that merely begin alike. It also keeps out the group's
    // own row, which would otherwise read itself without end.
    const std::string prefix = std::string(name) + '.';
    std::vector<Field> fields;
    // The table is fetched at the read and not when the row is made: at that time the table is
    // still being initialized, and asking for it would enter that initialization again.
    for (const SystemProperty& member : systemProperties()) {
      if (!std::string_view(member.name).starts_with(prefix)) continue;
      // Only the group's prefix is cut off, so limits.int.min becomes the feature int.min in the
      // record of limits.
      const char* feature = member.name + prefix.size();
      // The comparison is of the texts, because one side is a string_view. A row under a group
      // needs a get, since it is called here without a test.
      if (feature != leftOut) fields.push_back({qx_atomFromString(feature), member.get()});
    }
    return qx_makeRecord(qx_atomFromString(name), fields);
  };
  // A null put makes an empty std::function, which marks groups such as spaces and limits as not
  // writable.
  return {name, get, put};
}

int64_t runTimeMs() {
  if (!config.timeDetailed) return 0;
  // What is left of the user time after copying, collection and propagation: 1000 ms with 50, 100
  // and 300 ms for these gives 550. The three accounts are shown only with detailed timing, and so
  // is this.
  return userTimeMs() - statistics.copyTime.totalMs - statistics.gcTime.totalMs -
         statistics.propagationTime.totalMs;
}

TermWord applicationArgs() {
  ListBuilder list;
  // Taken by count, in the order given, so the list does not depend on a null pointer at the end.
  for (const char* argument : std::span(config.applicationArgs, config.applicationArgCount)) {
    list.add(toTerm(argument));
  }
  return list.finish();
}

TermWord marshalingVersion() {
  return qx_makeHashPair(toTerm(CurrentPickleVersion.major), toTerm(CurrentPickleVersion.minor));
}

}  // namespace

std::span<const SystemProperty> systemProperties() {
  // Made at the first call and kept, so the span stays valid. A new row joins a group's record
  // just by its prefix, but to be written through the group it also needs a field in that group's
  // put function. The row "internal" has no get and can only be written.
  static const SystemProperty table[] = {
      shown("threads.created", statistics.threadsCreated),
      computed("threads.runnable", [] { return machine.readyQueues.runnableCount(); }),
      frames("threads.min", config.stackMinWords, storeStackMin),
      frames("threads.max", config.stackMaxWords, storeStackMax),
      group("threads", putThreads),

      number("priorities.high", config.highPriorityRatio, Percent),
      number("priorities.medium", config.mediumPriorityRatio, Percent),
      group("priorities", putPriorities),

      detailedTime("time.copy", statistics.copyTime),
      detailedTime("time.gc", statistics.gcTime),
      detailedTime("time.propagate", statistics.propagationTime),
      computed("time.run", runTimeMs),
      computed("time.system", systemTimeMs),
      computed("time.total", wallClockMs),
      computed("time.user", userTimeMs),
      shown("time.idle", statistics.idleMs),
      flag("time.detailed", config.timeDetailed),
      group("time", putTime),

      kilobytes("gc.min", config.gcMinKb, Setting{&LargeNatural, storeGcMin}),
      kilobytes("gc.max", config.gcMaxKb, Setting{&LargeNatural, storeGcMax}),
      number("gc.free", config.gcFreePercent, Percent),
      number("gc.tolerance", config.gcTolerancePercent, Percent),
      flag("gc.on", config.gcOn),
      kilobytes("gc.threshold", config.gcThresholdKb),
      computed("gc.size", [] { return qx_heapKilobytesInUse() * Kilobyte; }),
      kilobytes("gc.active", statistics.activeKb),
      number("gc.codeCycles", config.gcCodeCycles),
      group("gc", putGc),

      number("print.depth", config.printDepth),
      number("print.width", config.printWidth),
      group("print", putPrint),

      shown("fd.variables", statistics.fdVariables),
      shown("fd.propagators", statistics.propagatorsCreated),
      shown("fd.invoked", statistics.propagatorsInvoked),
      computed(
          "fd.threshold", [] { return fdThresholdOps.get(); }, setting(Natural, storeFdThreshold)),
      group("fd", putFd),

      shown("spaces.committed", statistics.spacesCommitted),
      shown("spaces.cloned", statistics.spacesCloned),
      shown("spaces.created", statistics.spacesCreated),
      shown("spaces.failed", statistics.spacesFailed),
      shown("spaces.succeeded", statistics.spacesSucceeded),
      group("spaces"),

      {"errors.handler", [] { return machine.exceptionHandler ? machine.exceptionHandler : atoms::nil; },
       putErrorHandler},
      flag("errors.debug", config.errorDebug),
      number("errors.thread", config.errorThreadDepth),
      number("errors.depth", config.errorPrintDepth),
      number("errors.width", config.errorPrintWidth),
      group("errors", putErrors, "handler"),

      flag("messages.gc", config.showGcMessages),
      flag("messages.idle", config.showIdleMessages),
      group("messages", putMessages),

      computed("memory.atoms", qx_atomTableMemory),
      computed("memory.names", qx_nameTableMemory),
      computed("memory.freelist", qx_freeListMemory),
      computed("memory.code", qx_codeAreaMemory),
      computed("memory.heap",
               [] { return statistics.releasedKb + qx_heapKilobytesInUse(); }),  // Not in bytes.
      group("memory"),

      constant("limits.int.min", SmallIntMin),
      constant("limits.int.max", SmallIntMax),
      constant("limits.bytecode.xregisters", XRegisterCount),
      group("limits"),

      {"application.args", applicationArgs},
      shown("application.url", config.applicationUrl),
      shown("application.gui", config.gui),
      group("application"),

      constant("platform.name", PlatformName),
      shown("platform.os", config.platformOs),
      shown("platform.arch", config.platformArch),
      group("platform"),

      flag("qx.standalone", config.standalone),
      constant("qx.configure.home", QX_CONFIGURED_HOME),
      shown("qx.emulator.home", config.emulatorDirectory),
      constant("qx.version", SystemVersion),
      constant("qx.date", SystemDate),
      constant("distribution.virtualsites", false),

      flag("internal.debug", machine.debugMode),
      flag("internal.propLocation", machine.propLocation),
      flag("internal.suspension", config.showSuspension),
      flag("internal.stop", config.stopOnToplevelFailure),
      number("internal.ip.debug", config.debugIp),
      {"internal", nullptr, putInternal},

      flag("kelmir.seifHandler", config.seifHandler),
      number("kelmir.flowbuffersize", config.flowBufferSize),
      number("kelmir.flowbuffertime", config.flowBufferTimeMs),
      number("kelmir.debug", config.debugKelmir),
      shown("kelmir.minimal", config.kelmirMinimal, Setting{&Truth, storeKelmirMinimal}),
      {"kelmir.version", marshalingVersion},
      flag("kelmir.useAltVarProtocol", config.useAltVarProtocol),
      number("kelmir.timeout", config.kelmirTimeoutMs),
      group("kelmir", putKelmir, "timeout"),

      tableSetting("dpTable.defaultOwnerTableSize", config.defaultOwnerTableSize),
      tableSetting("dpTable.defaultBorrowTableSize", config.defaultBorrowTableSize),
      tableSetting("dpTable.lowLimit", config.tableLowLimit, Percent),
      tableSetting("dpTable.expandFactor", config.tableExpandFactor),
      tableSetting("dpTable.buffer", config.tableBuffer),
      tableSetting("dpTable.worthwhileRealloc", config.tableWorthwhileRealloc),
      group("dpTable", putDpTable),

      number("close.time", config.closeTimeMs),
      flag("qx.style.useFutures", config.useFutures),
  };
  // The span carries the length, so this table needs no empty row at its end.
  return table;
}
