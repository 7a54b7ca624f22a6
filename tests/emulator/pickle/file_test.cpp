// Pickle files, and the modules Pickle and URL on local paths.

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "machine/future.h"
#include "os/files.h"
#include "pickle/pickle.h"
#include "pickle/pickle_file.h"
#include "pickle/url.h"
#include "scheduler/scheduler.h"
#include "scheduler/time_slice.h"
#include "terms/arity.h"
#include "terms/printer.h"
#include "tests/emulator/pickle/pickle_test.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"

using namespace std::string_literals;

namespace {

// Gives the tests a temporary folder and ways to load from it that answer either the printed value
// or the printed exception, so that one string comparison covers both outcomes.
class PickleFile : public PickleTest {
 protected:
  static std::string text(TermWord term) { return qx_termText(term, 20, 100); }

  // The result, or the exception without its debugging part.
  static std::string act(const std::string& url, UrlAction action = UrlAction::Load) {
    // The result is printed only if the action proceeded. Otherwise the first field of the pending
    // exception is, which leaves out the rest of that record.
    TermWord result = 0;
    return text(urlAction(url, result, action) == StatusProceed ? result
                                                                : RecordView(machine.exception.value)[0]);
  }

  std::string loadError(const std::string& contents) {
    TermWord result = 0;
    return keyOf(urlAction(folder.write("bad", contents), result, UrlAction::Load));
  }

  // Loads the pickle of a value 20,000 times and answers the most that `held` ever answered meanwhile.
  template <typename Held>
  size_t mostHeldWhileLoading(TermWord value, Held held) {
    define("V", value);
    call("Pickle.save", "V " + quotedPath);
    // Lets go of the original value, so that the variable does not keep it alive during the
    // measurement.
    define("V", atoms::nil);
    define("Path", atom(path.c_str()));
    // Counts x0 down from 20,000 to 0. The path waits in y1 while URL.load overwrites x1 with the
    // value, and moving it back drops that value before the next turn.
    spawn(R"(proc again/2
               testNumber x0 0 more; return
       more:   allocateL2; moveMove x0 y0 x1 y1; callBI URL.load x1 x1
               moveMove y0 x0 y1 x1; deAllocateL2; inlineMinus1 x0 x0; fastTailCall again
             end
             putConstant 20000 x0; putConstant Path x1; fastCall again)");
    size_t largest = 0;
    // Runs the scheduler by hand, so that `held` can be sampled after each thread run and before
    // handleStatusFlags. The answer is therefore a peak, not what remains at the end.
    for (; !machine.readyQueues.isEmpty(); handleStatusFlags()) {
      tick();
      runNextThread();
      largest = std::max(largest, held());
    }
    return largest;
  }

  // The order of these three matters: members are initialised as declared, path is built from
  // folder and quotedPath from path.
  TempDirectory folder;
  const std::string path = folder / "value.qxf";
  const std::string quotedPath = "'" + path + "'";
};

TEST_F(PickleFile, HasTheKnownBytes) {
  EXPECT_EQ(call("Pickle.save", "a " + quotedPath), "ok");
  // The suffix makes this a std::string that keeps the zero byte, where a C string would end. An
  // octal escape takes at most three digits, so \0031 is the byte 3 followed by the character 1.
  EXPECT_EQ(readFile(path), "\2\2\2\xB3\x1E\xAE\xC4\0031#5\4\0\1a"s);
  EXPECT_EQ(act(path), "a");
}

TEST_F(PickleFile, BodiesOfAnyLengthCrossTheBlocks) {
  // One below, at and one above 2040 and 4088, which are 2048 apart, and then a body that spans
  // many blocks. Loading the same text must give the identical atom, so comparing the terms is
  // enough.
  for (const size_t length : {2039, 2040, 2041, 4087, 4088, 4089, 300'000}) {
    const TermWord value = atom(std::string(length, 'x').c_str());
    for (const int level : {0, 6}) {
      ASSERT_EQ(saveToFile(value, path, {.level = level}), StatusProceed);
      TermWord loaded = 0;
      urlAction(path, loaded, UrlAction::Load);
      EXPECT_EQ(loaded, value) << length;
    }
  }
}

TEST_F(PickleFile, CompressionIsGzip) {
  const TermWord value = qx_makeIntList(3000);
  // The first seven bytes of a file are the marker and are never compressed. They are cut off
  // before gzip sees the rest, and put in front again for the opposite direction.
  const std::string body = save(value), marker = fileAround(body).substr(0, 7);
  define("Value", value);
  call("Pickle.saveCompressed", "Value " + quotedPath + " 9");
  EXPECT_EQ(readFile(path).substr(0, 7), marker);
  EXPECT_EQ(runProgram({"gzip", "-d"}, readFile(path).substr(7)).output, body);

  const std::string zipped = runProgram({"gzip"}, body).output;
  TermWord loaded = 0;
  ASSERT_EQ(urlAction(folder.write("zipped", marker + zipped), loaded, UrlAction::Load), StatusProceed);
  EXPECT_EQ(save(loaded), body);

  // Offset 10 is the first byte after gzip's fixed header. A 7 there has its three lowest bits
  // set, which announces a last block of the reserved type, so unpacking itself fails. Cutting the
  // stream in half unpacks well as far as it goes, and the checksum notices.
  EXPECT_EQ(loadError(marker + zipped.substr(0, 10) + "\7" + zipped.substr(11)), "load:read");
  EXPECT_EQ(loadError(marker + zipped.substr(0, zipped.size() / 2)), "bytesource:crc");
}

TEST_F(PickleFile, TheHeaderComesBackOnlyWhenAskedFor) {
  // The header is a list of byte values whose last one is still unbound, so the save has to wait.
  // Binding it lets the save finish before the loads below.
  EXPECT_EQ(call("Pickle.saveWithHeader", "a " + quotedPath + " [35 2 2 Later] 1"), "suspended");
  bind("Later", "33");
  EXPECT_EQ(call("URL.load", quotedPath), "a");
  EXPECT_EQ(call("Pickle.loadWithHeader", quotedPath), "[35 2 2 33]#a");
  EXPECT_THAT(call("Pickle.saveWithHeader", "a f(x) f(x) high"), testing::HasSubstr("'Int' 4"));
}

TEST_F(PickleFile, BadFilesRaise) {
  std::string changed = assembleFile("D:ATOM t:_ S:a");
  // The changed atom would still be well formed, so nothing but the checksum can tell.
  changed.back() = 'b';
  EXPECT_EQ(loadError(changed), "bytesource:crc");
  EXPECT_EQ(loadError(""), "bytesource:empty");
  // The marker begins with three bytes of value 2, and two in a row do not count. A file without a
  // marker is treated like an empty one.
  EXPECT_EQ(loadError("no marker \2\2 here"), "bytesource:empty");
  EXPECT_EQ(loadError(fileAround("\77cut")), "load:nonpickle");
  EXPECT_EQ(loadError(fileAround("\0032#0")), "load:versionmismatch");
  // A higher minor version is refused as well: 1#5 is expected and 1#6 is not accepted.
  EXPECT_EQ(act(folder.write("new", fileAround("\0031#6"))),
            "dp(generic 'load:versionmismatch' 'Version mismatch during loading of pickle' ['File'#'" +
                folder / "new" + "' 'Expected'#'1#5' 'Got'#'1#6'])");
  EXPECT_EQ(act(folder.path()),
            "dp(generic 'load:read' 'Read error during load' ['Error'#'Is a directory'])");
}

TEST_F(PickleFile, AnOldFileSurvivesEveryRefusal) {
  // Contents to be lost if a refused save had already opened the file for writing. They are
  // checked once after all the refusals, and again while the last save is suspended.
  folder.write("value.qxf", "old");
  EXPECT_EQ(keyOf(saveToFile(builtinCache.load, path)), "save:nogoods");
  EXPECT_EQ(keyOf(saveToFile(qx_makePair(qx_makeVariable(), qx_makeFuture(machine.rootBoard)), path)),
            "save:resources");
  // Just outside the levels 0 to 9, both ends of which are used for saving in the test of a full
  // device.
  for (const int level : {-1, 10})
    EXPECT_EQ(keyOf(saveToFile(atoms::nil, path, {.level = level})), "save:compressionlevel");
  // A header must leave no doubt about where the marker starts. One that contains the three bytes
  // would end too early, and one ending in 2 would run into the marker and make it seem to begin a
  // byte sooner.
  for (const std::string& header : {"a\2\2\2b"s, "a\2"s, std::string(MaxPickleHeaderBytes + 1, 'h')})
    EXPECT_EQ(keyOf(saveToFile(atoms::nil, path, {.header = header})), "save:write");
  // As a C string this name would stop at the zero byte and open the old file itself.
  EXPECT_EQ(keyOf(saveToFile(atoms::nil, path + "\0.new"s)), "save:open");
  EXPECT_EQ(keyOf(saveToFile(atoms::nil, path + "/below")), "save:open");

  const Root future = qx_makeFuture(machine.rootBoard);
  define("Future", future);
  EXPECT_EQ(call("Pickle.save", "[Future] " + quotedPath), "suspended");
  EXPECT_EQ(readFile(path), "old");
  // Binding the future wakes the suspended save, and only now is the old file replaced.
  qx_bindVarUntrailed(future, integer(1));
  runUntilIdle();
  EXPECT_EQ(act(path), "[1]");
}

TEST_F(PickleFile, AFullDeviceRaisesAndOnlyAPlainFileIsRemoved) {
  // Writing to /dev/full always fails for want of space. The other two names are stopped by the
  // size limit, one through a link and one as a plain file.
  std::filesystem::create_symlink("/dev/full", folder / "full");
  std::filesystem::create_symlink(folder.write("target", ""), folder / "link");
  // With this limit the marker fits and the body does not.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit usual{};
  getrlimit(RLIMIT_FSIZE, &usual);
  // Ten bytes hold the seven of the marker but not a body after it. Only the soft limit is
  // lowered, so it can be raised again, and since SIGXFSZ is ignored, exceeding it makes the write
  // fail instead of ending the process.
  const rlimit tight{10, usual.rlim_max};
  std::vector<std::string> outcomes;
  setrlimit(RLIMIT_FSIZE, &tight);
  for (const int level : {0, 9}) {
    for (const char* name : {"full", "link", "plain"}) {
      outcomes.push_back(keyOf(saveToFile(atoms::nil, folder / name, {.level = level})));
    }
  }
  // The limit applies to the whole process, test output written to a file included. So the
  // outcomes are gathered first and judged after it is restored.
  setrlimit(RLIMIT_FSIZE, &usual);
  EXPECT_THAT(outcomes, testing::Each("save:write"));
  // The unfinished plain file is gone, while both links and the target stay.
  EXPECT_THAT(folder.list(), testing::ElementsAre("full", "link", "target"));
}

TEST_F(PickleFile, LoadGoesThroughThePropertyWhenThereIsOne) {
  saveToFile(atom("stored"), path);
  call("Pickle.load", quotedPath + " Direct");
  // The property now holds the equality procedure, which just unifies its two arguments. The
  // second load therefore answers its own URL, and no file called echoed is needed.
  call("Property.put", "load $Value.'='");
  call("Pickle.load", "echoed Redirected");
  EXPECT_EQ(show("Direct#Redirected"), "stored#echoed");
}

TEST_F(PickleFile, LocalUrls) {
  // Only a percent sign with two hexadecimal digits is decoded: %41 becomes A, while %zz, %-1 and
  // a cut-off %4 stay as they are.
  EXPECT_EQ(urlUnescape("%2F%2f%41%%4%zz%-1%4"), "//A%%4%zz%-1%4");

  const std::string spaced = folder.write("a b", "contents");
  EXPECT_EQ(act("file:" + folder / "a%20b", UrlAction::Localize), "old('" + spaced + "')");
  // Opening answers the descriptor as a number, which the owner here takes over and closes.
  const OwnedDescriptor opened(std::stoi(act(folder / "a%20b", UrlAction::Open)));
  char first = 0;
  osRead(opened.get(), &first, 1);
  EXPECT_EQ(first, 'c');

  // A colon does not make these two names remote: both are looked up as files, and the error
  // repeats the name as it was given.
  EXPECT_EQ(act("C:/tmp/x", UrlAction::Localize), "url(localize 'No such file or directory' 'C:/tmp/x')");
  EXPECT_EQ(act("./a:b", UrlAction::Open), "url(open 'No such file or directory' './a:b')");
  // Decoded, %00 would be a zero byte that cuts the path down to the existing file, so the name is
  // refused instead.
  EXPECT_EQ(act(spaced + "%00.qxf"), "url(load 'Invalid argument' '" + spaced + "%00.qxf')");
}

// Each load makes a new name, which must go when nothing holds it any more.
TEST_F(PickleFile, AProgramThatLoadsCopyableNamesOverAndOverRunsInBoundedMemory) {
  // 4.6 MB over 20,000 loads is about 230 bytes a name, so the limit of 3 MiB is reached after
  // some 13,700 loads. The run stays below it only if names are reclaimed along the way.
  const TermWord name = qx_makeCopyableName(std::string(200, 'n').c_str());
  // Without reclamation the names would take 4.6 MB.
  EXPECT_LT(mostHeldWhileLoading(name, qx_reclaimableNameBytes), 3U << 20);
}

// A record whose feature is a copyable name brings an arity of its own with each load.
TEST_F(PickleFile, AProgramThatLoadsRecordsOfCopyableNamesOverAndOverRunsInBoundedMemory) {
  // Both the name and the arity built from it have to go, so the measurement adds the two.
  // Reclaiming only one of them could still exceed the limit.
  const TermWord record =
      qx_makeRecord(atom("r"), {{qx_makeCopyableName(std::string(200, 'n').c_str()), atoms::nil}});
  // Without reclamation the names alone would take 4.4 MB.
  EXPECT_LT(
      mostHeldWhileLoading(record, [] { return qx_reclaimableNameBytes() + ArityTable::reclaimableBytes(); }),
      3U << 20);
}

// The global-name table keeps the names that it knows, and a copy of a name gets a global name when it is
// pickled, since a copy travels as an ordinary name.
TEST_F(PickleFile, APickledCopyOfANameStaysTheNameThatItsPickleStandsFor) {
  config.gcCodeCycles = 1;
  define("N", qx_copyName(qx_makeCopyableName("n")));
  call("Pickle.save", "N " + quotedPath);
  // From here the program no longer refers to the name, and only the global-name table can keep it
  // through the collections.
  define("N", atoms::nil);
  collect();
  // Fills memory with new names, so that a name wrongly reclaimed would probably be overwritten
  // and print differently.
  for (int other = 0; other < 1000; ++other) qx_makeCopyableName("other");
  collect();
  EXPECT_EQ(act(path), "<N: n>");
  TermWord first = 0;
  TermWord second = 0;
  urlAction(path, first, UrlAction::Load);
  urlAction(path, second, UrlAction::Load);
  // Two separate loads must meet in the same name, not in two that merely print alike.
  EXPECT_EQ(first, second);
}

TEST_F(PickleFile, ASpaceCannotFetch) {
  // The load runs in a new computation space and is refused there. The error speaks of global
  // state and not of the file, so the path was not the reason.
  run("proc script/1 x0; putConstant 'c:x' x0; callBI URL.load x0 x0; return; end; callBI Space.new x0 x0");
  EXPECT_EQ(raised(), "error(kernel(globalState io))");
}

}  // namespace
