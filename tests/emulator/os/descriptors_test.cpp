/*
 * Drives the os layer against the real system: pipes, sockets, error numbers, the watched set,
 * temporary names and library loading. The tests act through the os calls and judge them by return
 * value and osLastError, dropping to plain dup, close and symlink where something must happen
 * behind the layer's back. A watch round is one selectReady followed by nextReady until it yields
 * nothing, and readyNow wraps that pair. The watched set, the close observer, the current
 * directory and TMPDIR belong to the whole process, so a test that touches them puts them back, or
 * a later test would see its leftovers.
 */
#include "os/descriptors.h"

#include <unistd.h>

#include <thread>

#include "common/process.h"
#include "gmock/gmock.h"
#include "os/errors.h"
#include "os/files.h"
#include "os/libraries.h"
#include "os/lifecycle.h"
#include "os/lookups.h"
#include "os/posix.h"
#include "os/sockets.h"
#include "os/watch.h"
#include "tests/support/host/temp_directory.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(Descriptors, PipesTakeHighNumbersAndReuseThem) {
  const Pipe first = osPipe().value();
  EXPECT_GT(first.readEnd, StandardInput);
  EXPECT_EQ(osClose(first.readEnd), 0);
  EXPECT_EQ(osClose(first.writeEnd), 0);
  // The second close has to come before the next osPipe. Numbers are reused, so afterwards it
  // would succeed and close an end of the new pipe.
  EXPECT_EQ(osClose(first.writeEnd), -1);
  const Pipe second = osPipe().value();
  EXPECT_EQ(second.readEnd, first.readEnd);
  EXPECT_EQ(second.writeEnd, first.writeEnd);
}

TEST(Descriptors, ANumberThatWasNeverGivenOutIsBad) {
  // Opened with plain dup, so the system knows this number but the os layer never gave it out. The
  // layer must refuse it all the same, and the plain close below succeeds only if osClose really
  // left it alone.
  const int hidden = dup(STDERR_FILENO);
  for (const int fd : {hidden, -1, 199999, 299999}) {
    char byte = 0;
    for (const ptrdiff_t result :
         {osRead(fd, &byte, 1), osWrite(fd, &byte, 1), osSeek(fd, 0, SeekOrigin::Start),
          ptrdiff_t{osIsReady(fd, IoDirection::Read)}, ptrdiff_t{osClose(fd)}}) {
      EXPECT_EQ(result, -1) << fd;
      EXPECT_EQ(osLastError(), OsErrorBadDescriptor) << fd;
    }
  }
  EXPECT_EQ(close(hidden), 0);
  // Closing 0 succeeds without taking StandardInput away, which can still be polled afterwards.
  EXPECT_EQ(osClose(0), 0);
  EXPECT_GE(osIsReady(StandardInput, IoDirection::Read), 0);
}

TEST(Descriptors, AFullPipeGivesShortWritesAndWriteAllWaits) {
  const Pipe pipe = osPipe().value();
  // One mebibyte is more than a pipe holds by default, so the write is cut short. Nobody is
  // reading yet, so a write that waited for room would hang the test here.
  const std::string block(1 << 20, 'x');
  const ptrdiff_t taken = osWrite(pipe.writeEnd, block.data(), block.size());
  EXPECT_TRUE(taken > 0 && taken < std::ssize(block));
  EXPECT_EQ(osIsReady(pipe.writeEnd, IoDirection::Write), 0);
  EXPECT_EQ(osWrite(pipe.writeEnd, "x", 1), -1);
  EXPECT_TRUE(osWouldBlock());

  // The writer finishes only because the loop below drains the pipe. It must also close its end:
  // that is what makes osRead answer 0, and without it the reader would never stop.
  std::thread writer([&] {
    EXPECT_EQ(osWriteAll(pipe.writeEnd, block.data(), block.size()), std::ssize(block));
    osClose(pipe.writeEnd);
  });
  ptrdiff_t total = 0;
  char buffer[4096];
  // Only 0, the end of the data, stops the loop. A negative count is skipped and the read is tried
  // again, and it must not be added to the total.
  for (ptrdiff_t count; (count = osRead(pipe.readEnd, buffer, sizeof buffer)) != 0;) {
    if (count > 0) total += count;
  }
  writer.join();
  // The pipe still held the first short write when the thread began. Had that taken 65,536 bytes,
  // the total would be 65,536 + 1,048,576 = 1,114,112.
  EXPECT_EQ(total, taken + std::ssize(block));
}

TEST(Descriptors, AClosedStandardOutputIsNotTakenByTheNextFile) {
  // Runs in a child process, because the test program needs its own standard output. The exit code
  // tells the cases apart: 2 if the write after closing still works, 1 if the opened file received
  // the number of StandardOutput, and 0 if neither happened.
  EXPECT_EXIT(
      {
        osClose(StandardOutput);
        osExit(osWrite(StandardOutput, "x", 1) == -1 ? osOpen("/dev/null", OpenReadOnly) == StandardOutput
                                                     : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Errors, EachFailureReportsItsOwnNumberInThePlatformsTerms) {
  // Bound but not listening, this one socket serves two failures: its address is taken for a
  // second bind, and a connection to it is refused.
  const OwnedDescriptor unheard(osSocket(SocketType::Stream));
  // Port 0 lets the system choose a free port, so the address has to be read back before anyone
  // can use it.
  ASSERT_EQ(osBind(unheard.get(), {LoopbackHost, 0}), 0);
  const SocketAddress address = osLocalAddress(unheard.get()).value();

  const OwnedDescriptor client(osSocket(SocketType::Stream));
  EXPECT_EQ(osBind(client.get(), address), -1);
  EXPECT_EQ(osLastError(), 10048);
  EXPECT_EQ(osConnect(client.get(), address), -1);
  EXPECT_EQ(osLastError(), 10061);
  EXPECT_STREQ(osErrorText(10061), "Connection refused");
  EXPECT_EQ(osListen(StandardOutput, 1), -1);
  EXPECT_EQ(osLastError(), 10038);

  EXPECT_EQ(osOpen("/no/such/file", OpenReadOnly), -1);
  EXPECT_EQ(osLastError(), 2);
  // 5000 characters exceed the system's limit for a path, so the failure concerns the length and
  // not a file that does not exist.
  EXPECT_EQ(osOpen(std::string(5000, 'x').c_str(), OpenReadOnly), -1);
  EXPECT_EQ(osLastError(), 38);
  EXPECT_STREQ(osErrorText(38), "File name too long");
  EXPECT_FALSE(osGetHostByName(""));
  EXPECT_GE(osLastError(), 11001);
}

TEST(Sockets, ANonBlockingConnectReportsItsOutcomeLater) {
  const OwnedDescriptor server(osSocket(SocketType::Stream));
  ASSERT_EQ(osBind(server.get(), {osGetHostByName("localhost")->addresses[0], 0}), 0);
  // Starts a connection that cannot finish at once, then spins until the socket is writable.
  // Writable means only that the attempt is over, whether it succeeded or failed; osConnectResult
  // tells which.
  const auto connect = [&] {
    OwnedDescriptor client(osSocket(SocketType::Stream));
    osSetNonBlocking(client.get(), true);
    EXPECT_EQ(osConnect(client.get(), osLocalAddress(server.get()).value()), -1);
    EXPECT_EQ(osLastError(), SocketErrorInProgress);
    while (osIsReady(client.get(), IoDirection::Write) == 0) std::this_thread::yield();
    return client;
  };
  // The server is bound but does not listen yet, so this attempt ends in a refusal. The same
  // lambda succeeds after osListen.
  EXPECT_EQ(osConnectResult(connect().get()), -1);
  EXPECT_EQ(osLastError(), SocketErrorRefused);

  ASSERT_EQ(osListen(server.get(), 1), 0);
  // One thread is enough for both sides, since the system completes a connection to a listening
  // socket before anyone accepts it.
  const OwnedDescriptor client = connect();
  EXPECT_EQ(osConnectResult(client.get()), 0);
  SocketAddress peer;
  const OwnedDescriptor accepted(osAccept(server.get(), &peer));
  EXPECT_EQ(peer, osLocalAddress(client.get()));
  // The empty piece in the middle must neither end the write nor count: 2 + 0 + 3 = 5.
  const IoPiece pieces[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
  EXPECT_EQ(osWriteGathered(client.get(), pieces), 5);
  // Zero-filled and longer than the five bytes expected, so the text read ends in a zero for the
  // string comparison.
  char text[8] = {};
  EXPECT_EQ(osRead(accepted.get(), text, sizeof text), 5);
  EXPECT_STREQ(text, "abcde");
}

// One round, as "number" for reading and "-number" for writing.
std::vector<int> readyNow() {
  std::vector<int> found;
  // Opens the round. nextReady only hands out what this call found, so it has to come first.
  selectReady();
  while (const auto ready = nextReady()) {
    found.push_back(ready->direction == IoDirection::Read ? ready->fd : -ready->fd);
  }
  return found;
}

TEST(Watch, ReportsAnyNumberOfDescriptorsInAscendingOrder) {
  std::vector<Pipe> pipes(300);
  for (Pipe& pipe : pipes) pipe = osPipe().value();
  // Watched from the last pipe to the first, so that ascending reports cannot merely reflect the
  // order of registration.
  for (size_t i = pipes.size(); i-- > 0;) osWatchFd(pipes[i].readEnd, IoDirection::Read);
  EXPECT_EQ(checkIO(), 0);

  osWrite(pipes[299].writeEnd, "x", 1);
  osWrite(pipes[7].writeEnd, "x", 1);
  osWrite(pipes[200].writeEnd, "x", 1);
  // Its byte is still unread, but an unwatched descriptor must not be reported. Closing the write
  // end of pipe 70 does the opposite: without any data its read end becomes ready, because a read
  // would now answer end of file.
  osUnwatchFd(pipes[200].readEnd, IoDirection::Read);
  osClose(pipes[70].writeEnd);
  osWatchFd(pipes[8].writeEnd, IoDirection::Write);
  // Pipes 7 and 299 have data, pipe 70 is at its end and pipe 8 has room for writing, which makes
  // four.
  EXPECT_EQ(osWaitForIo(0), 4);
  EXPECT_THAT(readyNow(),
              ElementsAre(pipes[7].readEnd, -pipes[8].writeEnd, pipes[70].readEnd, pipes[299].readEnd));

  for (const Pipe& pipe : pipes) osClose(pipe.readEnd), osClose(pipe.writeEnd);
  // Closing on this thread also ended the watching, so nothing is left to report and the wait runs
  // out.
  EXPECT_EQ(osWaitForIo(20), 0);
}

// Pipes and sockets are waited for in one way and files in another, and a round reports both.
TEST(Watch, AFileIsReportedBesideThePipes) {
  const TempDirectory directory;
  directory.write("file", "x");
  const OwnedDescriptor file(osOpen((directory / "file").c_str(), OpenReadOnly));
  const Pipe pipe = osPipe().value();
  osWatchFd(pipe.readEnd, IoDirection::Read);
  osWatchFd(file.get(), IoDirection::Read);
  // A plain file is ready at once while the empty pipe is not, so the round must neither wait for
  // the pipe nor forget the file.
  EXPECT_THAT(readyNow(), ElementsAre(file.get()));
  osWrite(pipe.writeEnd, "x", 1);
  EXPECT_THAT(readyNow(), ElementsAre(file.get(), pipe.readEnd));
  osUnwatchFd(file.get(), IoDirection::Read);
  EXPECT_THAT(readyNow(), ElementsAre(pipe.readEnd));
  osUnwatchFd(pipe.readEnd, IoDirection::Read);
  EXPECT_THAT(readyNow(), ElementsAre());
  osClose(pipe.readEnd);
  osClose(pipe.writeEnd);
}

TEST(Watch, AnUnwatchedPipeIsQuietAndANumberGivenOutAgainIsWatchedAnew) {
  // Watched throughout, so that every round polls.
  const Pipe quiet = osPipe().value();
  osWatchFd(quiet.readEnd, IoDirection::Read);
  const Pipe old = osPipe().value();
  osWatchFd(old.readEnd, IoDirection::Read);
  osUnwatchFd(old.readEnd, IoDirection::Read);
  osWrite(old.writeEnd, "x", 1);
  EXPECT_THAT(readyNow(), ElementsAre());
  EXPECT_THAT(readyNow(), ElementsAre());
  // The byte arrived while nothing watched this end. Watching again must still report it, since
  // what counts is the data waiting and not the moment it came.
  osWatchFd(old.readEnd, IoDirection::Read);
  EXPECT_THAT(readyNow(), ElementsAre(old.readEnd));
  osUnwatchFd(old.readEnd, IoDirection::Read);

  // A copy, as a child process holds one, keeps the old pipe open under its number.
  const int copy = dup(findDescriptor(old.readEnd).native);
  osClose(old.readEnd);
  const Pipe fresh = osPipe().value();
  // The rest makes sense only if the number is the same. The copy still holds the old pipe with
  // its unread byte, so a registration left over from it would report the fresh, empty pipe as
  // ready.
  ASSERT_EQ(fresh.readEnd, old.readEnd);
  osWatchFd(fresh.readEnd, IoDirection::Read);
  EXPECT_THAT(readyNow(), ElementsAre());
  osWrite(fresh.writeEnd, "y", 1);
  EXPECT_THAT(readyNow(), ElementsAre(fresh.readEnd));
  osUnwatchFd(fresh.readEnd, IoDirection::Read);
  close(copy);

  // Closed on another thread, which cannot tell the watched set.
  std::thread([&] { osClose(fresh.readEnd); }).join();
  const Pipe third = osPipe().value();
  // The watched set may still hold this number from the fresh pipe, so osWatchFd must not take it
  // as already registered.
  ASSERT_EQ(third.readEnd, fresh.readEnd);
  osWatchFd(third.readEnd, IoDirection::Read);
  osWrite(third.writeEnd, "z", 1);
  EXPECT_THAT(readyNow(), ElementsAre(third.readEnd));
  // The read ends of old and fresh are left out because their number now belongs to the third
  // pipe, which is closed here once.
  for (const int fd :
       {quiet.readEnd, quiet.writeEnd, old.writeEnd, fresh.writeEnd, third.readEnd, third.writeEnd})
    osClose(fd);
}

TEST(Watch, ANumberClosedAndReusedDuringARoundIsNotReported) {
  static std::vector<int> closed;
  setCloseObserver([](int fd) { closed.push_back(fd); });
  const Pipe old = osPipe().value();
  osWrite(old.writeEnd, "x", 1);
  osWatchFd(old.readEnd, IoDirection::Read);
  // The round has now found the old pipe ready. Closing it and reusing its number before nextReady
  // opens the gap under test: the number is watched again, but the new pipe is empty.
  ASSERT_EQ(selectReady(), 1);
  osClose(old.readEnd);
  const Pipe fresh = osPipe().value();
  ASSERT_EQ(fresh.readEnd, old.readEnd);
  osWatchFd(fresh.readEnd, IoDirection::Read);
  EXPECT_FALSE(nextReady());

  // A native module closes a descriptor of its own without a word.
  const int foreign = dup(STDERR_FILENO);
  osWatchFd(foreign, IoDirection::Write);
  close(foreign);
  // The round itself discovers the closed descriptor, stops watching it and tells the close
  // observer, so the number turns up in the list although osClose was never called for it.
  EXPECT_THAT(readyNow(), ElementsAre());
  EXPECT_FALSE(osIsWatched(foreign, IoDirection::Write));
  EXPECT_THAT(closed, ElementsAre(old.readEnd, foreign));
  // Comes after the list is checked, because this close would be observed too.
  osClose(fresh.readEnd);
  setCloseObserver(nullptr);
}

TEST(Files, TemporaryNamesSkipWhatExistsAndRunOut) {
  const TempDirectory directory;
  setenv("TMPDIR", directory.path().c_str(), 1);
  for (int i = 0; i <= 10000; ++i) {
    if (i == 5000) continue;
    // The links point at nothing. A check that followed them would take these names for free, so
    // the test also shows that the link itself counts as existing.
    ASSERT_EQ(symlink("nowhere", (directory / ("qxtmp" + std::to_string(i))).c_str()), 0);
  }
  EXPECT_EQ(osTempName(), directory / "qxtmp5000");
  // Now 0 to 10000 are all taken, and the search has to give up instead of going on.
  directory.write("qxtmp5000", "");
  EXPECT_FALSE(osTempName());
  unsetenv("TMPDIR");
}

TEST(Libraries, TheLinkIsOfferedAndItsFailuresAreTold) {
  const std::string self = ownExecutablePath();
  const std::string before = osCurrentDirectory().value();
  // The modules are named without a directory, so the test moves to where its own executable lies.
  ASSERT_EQ(osChangeDirectory(self.substr(0, self.rfind('/')).c_str()), 0);
  const int vector = 0;
  const LoadedLibrary accepted = osLoadLibrary("os_module_accepts.so", &vector);
  ASSERT_TRUE(accepted.handle) << accepted.failure;
  // The module stored the pointer it was given in an exported variable. The lookup yields the
  // address of that variable, which must be read before the library is freed.
  EXPECT_EQ(*static_cast<const void**>(osGetProcAddress(accepted.handle, "receivedVector")), &vector);
  osFreeLibrary(accepted.handle);

  // Three stages of failure: the link function answers 0, neither link function exists, and the
  // file is not found. The system's loader would find the last name on its own search path, so the
  // refusal shows that a bare name means the current directory.
  for (const auto& [path, reason] : {std::pair{"os_module_declines.so", "maybe recompilation needed?"},
                                     std::pair{"os_module_unlinkable.so", "QX_linkFF not found"},
                                     std::pair{"libc.so.6", "No such file"}}) {
    const LoadedLibrary refused = osLoadLibrary(path, &vector);
    EXPECT_FALSE(refused.handle);
    EXPECT_THAT(refused.failure, HasSubstr(reason));
  }
  osChangeDirectory(before.c_str());
}

}  // namespace
