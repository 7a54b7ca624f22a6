// The module OS: texts, files and sockets.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "builtins/packed_strings.h"
#include "gmock/gmock.h"
#include "modules/os_module.h"
#include "os/descriptors.h"
#include "os/files.h"
#include "tests/emulator/modules/os_test.h"
#include "tests/support/host/private_network.h"

namespace {

using namespace std::string_literals;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

class OsModule : public OsTest {
 protected:
  // Binds F to an empty file open for reading and writing. Truncation lets a test call this again,
  // through writeWhole, without finding older contents.
  void createFile() { let("F", "OS.open", pathOf("f") + " ['O_RDWR' 'O_CREAT' 'O_TRUNC'] ['S_IWUSR']"); }

  // Writes the virtual string Data to a file, following the continuations. Gives the number of calls.
  int writeWhole() {
    // Starts from an empty file, so a test can compare the whole contents afterwards. Data must
    // have no unbound parts: a continuation is followed at once, without binding anything first.
    createFile();
    int calls = 1;
    // An integer result means that the rest was written. Otherwise the result is suspend(Written
    // Waiting Rest), and field 2, the rest, becomes the next Data. One continuation followed by an
    // integer thus counts as two calls.
    for (let("Result", "OS.write", "F Data"); !qx_isInt(term("Result")); ++calls) {
      define("Data", RecordView(term("Result"))[2]);
      let("Result", "OS.write", "F Data");
    }
    return calls;
  }

  // Names the socket and its port.
  void openBound(const std::string& socket, const std::string& port,
                 const std::string& type = "'SOCK_STREAM'") {
    // Binding to port 0 lets the system choose a free port, so the number has to be read back with
    // OS.getSockName.
    let(socket, "OS.socket", "'PF_INET' " + type + " nil");
    ASSERT_EQ(call("OS.bind", socket + " 0"), "ok");
    let(port, "OS.getSockName", socket);
  }

  // Expects Server to be listening already and Port to be its port. The connection is accepted
  // right here, so none is left in the queue for a later call.
  void connect(const std::string& client, const std::string& accepted) {
    let(client, "OS.socket", "'PF_INET' 'SOCK_STREAM' nil");
    ASSERT_EQ(call("OS.connect", client + " localhost Port"), "ok");
    // The name gets a new variable on each call, so the same name can be used for many
    // connections. The bind then checks the host and gives the variable the accepted socket.
    define(accepted, qx_makeVariable());
    bind(call("OS.accept", "Server"), "\"localhost\"#_#" + accepted);
  }
};

TEST_F(OsModule, OnlyTheseBuiltinsWorkInsideASpace) {
  std::set<std::string> allowed;
  // The table ends with a row whose name is null.
  for (const BuiltinDescriptor* row = mod_int_OS(); row->name; ++row) {
    std::string code;
    std::string registers;
    for (int index = 0; index < row->inArity + row->outArity; ++index) {
      // Inputs and outputs get consecutive registers, each with a fresh variable. Two inputs and
      // one output give x0 x1 x2.
      code += "createVariable x" + std::to_string(index) + "\n";
      registers += " x" + std::to_string(index);
    }
    define("Script", procedure(1, code + "callBI OS." + row->name + registers + "\nreturn"));
    // Any outcome but the io error counts as allowed, so a builtin that merely suspends on its
    // unbound arguments is in the set too.
    if (call("Space.new", "Script") != "error(kernel(globalState io))") allowed.insert(row->name);
  }
  EXPECT_THAT(allowed,
              testing::ElementsAre("connect", "deSelect", "exec", "getPID", "getSockName", "getpwnam", "kill",
                                   "pipe", "rand", "randLimits", "setpgid", "signal", "srand"));
}

TEST_F(OsModule, ArgumentsAreChecked) {
  // The s suffix keeps the bytes after the zero; a plain C string would end at a.
  define("Nul", makeByteString("a\0b"s));
  // A virtual string that contains itself must be rejected, not walked forever.
  bind("Cycle", "nil#Cycle#nil");
  // Each row holds a builtin, its inputs and the expected complaint, which ends in an argument
  // position for most rows. Some rows fix the order of the checks: with f [wrong] [1] the
  // malformed list in position 3 is reported, and the unknown flag in position 2 only once the
  // third argument is a proper list. Likewise OS.sendTo complains of its port before its flag. An
  // unbound part suspends the call instead of raising an error.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"OS.stat", "[97 256]", "VirtualString 0"},
      {"OS.stat", "f(a)", "VirtualString 0"},
      {"OS.stat", "97|a", "VirtualString 0"},
      {"OS.stat", "Cycle", "VirtualString 0"},
      {"OS.unlink", "[97 0 98]", "VirtualString 0"},
      {"OS.getEnv", "Nul", "VirtualString 0"},
      {"OS.exec", "a [b [0]] true", "VirtualString 0"},
      {"OS.stat", "a#(97|_)", "suspended"},
      {"OS.fileDesc", "stdin", "enum(STDIN_FILENO STDOUT_FILENO STDERR_FILENO) 1"},
      {"OS.open", "f [wrong] [1]", "list(Atom) 3"},
      {"OS.open", "f [wrong] nil", "enum openFlags 2"},
      {"OS.open", "f nil [wrong]", "enum openMode 3"},
      {"OS.open", "f [_] nil", "suspended"},
      {"OS.read", "0 ~1 _ nil _", "Int>=0 2"},
      {"OS.lSeek", "1 0 wrong", "enum(SEEK_CUR SEEK_END) 3"},
      {"OS.socket", "'PF_UNIX' wrong nil", "enum(PF_UNIX PF_INET) 1"},
      {"OS.socket", "'PF_INET' wrong nil", "enum(SOCK_STREAM SOCK_DGRAM) 2"},
      {"OS.socket", "'PF_INET' 'SOCK_STREAM' wrong", "enum protocol 3"},
      {"OS.send", "1 a [wrong]", "enum(MSG_OOB MSG_PEEK) 0"},
      {"OS.sendTo", "1 a [wrong] h p", "Int 5"},
      {"OS.pipe", "a [f(x) _]", "list(VirtualString) 2"},
      {"OS.pipe", "a b|c", "list(VirtualString) 2"},
      {"OS.pipe", "a b|_", "suspended"},
      {"OS.exec", "a b 1", "Bool 3"},
      {"OS.signal", "'SIGINT' $OS.putEnv", "unary procedure or 'default' or 'ignore' 2"},
      {"OS.signal", "'SIGKILL' ignore", "signal name 1"},
      {"OS.getpwnam", "_", "system(system(limitExternal 'OS.getpwnam'))"},
  };
  for (const auto& [builtin, inputs, expected] : cases) {
    EXPECT_EQ(complaint(call(builtin, inputs)), expected) << builtin << " " << inputs;
  }
}

TEST_F(OsModule, AFailedCallRaisesItsNameAndItsOwnNumber) {
  // Unheard is bound but never listens, so a connection to its port is refused.
  openBound("Unheard", "Port");
  let("Client", "OS.socket", "'PF_INET' 'SOCK_STREAM' nil");
  // The name in an error is that of the failed step, which may differ from the builtin: OS.getDir
  // reports opendir, and OS.read on an unknown descriptor reports select. Socket errors have
  // numbers such as 10061, file errors small ones such as 2.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"OS.connect", "Client '127.0.0.1' Port", R"(os "connect" 10061 "Connection refused")"},
      {"OS.open", "'/no/such' nil nil", R"(os "open" 2 "No such file or directory")"},
      {"OS.getDir", "'/dev/null'", R"(os "opendir" 20 "Not a directory")"},
      {"OS.read", "4711 1 _ nil _", R"(os "select" 9 "Bad file descriptor")"},
      {"OS.close", "100000000000000000000", R"(os "close" 9 "Bad file descriptor")"},
      {"OS.bind", "Client 70000", R"(os "bind" 10022 "Invalid argument")"},
      {"OS.getHostByName", "'1.2.3.4.5'", R"(host "gethostbyname" 11001 "No such host is known.")"},
      {"OS.putEnv", "'a=b' c", R"(os "putenv" 0 "OS.putEnv failed.")"},
      {"OS.pipe", "'/no/such' nil", R"(os "CreatePipe" 0 "Cannot create pipe process.")"},
      {"OS.exec", "'/no/such' nil true", R"(os "exec" 0 "Cannot exec process.")"},
  };
  for (const auto& [builtin, inputs, expected] : cases)
    EXPECT_EQ(call(builtin, inputs), osError(expected)) << builtin;
}

TEST_F(OsModule, ANameWaitsForItsUnboundPartsAndHasALimit) {
  // In numbers the tilde becomes a minus sign, while the one in the string bound to Later stays.
  // The parts nil and '#' add nothing, so the text runs from foo-12 straight on to a~.
  EXPECT_EQ(call("OS.putEnv", "'QX_TEST' foo#~12#nil#'#'#Later#~1.5e~20#~100000000000000000000"),
            "suspended");
  bind("Later", "\"a~\"");
  let("Value", "OS.getEnv", "'QX_TEST'");
  EXPECT_EQ(textOf("Value"), "foo-12a~-1.5e-20-100000000000000000000");
  EXPECT_EQ(call("OS.getEnv", "'QX_UNSET'"), "false");

  // Exactly 16384 characters are still accepted. Adding nil keeps that length, and adding the
  // digit 1 exceeds it.
  define("Longest", qx_makeString(std::string(16384, 'x')));
  EXPECT_EQ(call("OS.getEnv", "Longest#nil"), "false");
  EXPECT_EQ(call("OS.getEnv", "Longest#1"),
            show("system(system(limitInternal \"virtual string too long\"))"));
}

TEST_F(OsModule, AWriteHandsBackWhatItDidNotReach) {
  createFile();
  // The three bytes before the unbound X are written at once. The continuation holds their number,
  // the variable to wait for and the unwritten rest.
  EXPECT_EQ(call("OS.write", "F \"abc\"#X"), "suspend(3 _ _)");
  bind("X", "x");
  // Here the rest is X itself, so binding X shows in both fields.
  EXPECT_EQ(show("Out"), "suspend(3 x x)");
  // Byte 0 is written and the call stops at Y. Once Y is 121, the letter y, the rest reads as
  // "yz"#end.
  call("OS.write", "F (0|Y|\"z\")#end");
  bind("Y", "121");
  EXPECT_EQ(show("Out"), show("suspend(1 121 \"yz\"#end)"));
  // Binding the variables writes nothing more; the rest goes out only if it is passed to another
  // call.
  EXPECT_EQ(directory.read("f"), "abc\0"s);

  // The limit falls inside a string, a byte string, an atom and a number.
  const std::string many(16384, 'm');
  define("String", qx_makeString(many + "s"));
  define("Bytes", makeByteString(many));
  define("Atom", qx_atomFromString(many + many.substr(2)));
  define("Data", term("(String#Bytes)#(Atom#~123)#end"));
  // The parts have 16385, 16384, 32766, 4 and 3 bytes, 65542 in all. At 16384 bytes a call, the
  // first four calls end after byte 65536, which is the minus sign of the number, and the fifth
  // writes the remaining six.
  EXPECT_EQ(writeWhole(), 5);
  EXPECT_TRUE(directory.read("f") == many + "s" + many + many + many.substr(2) + "-123end");

  TermWord nest = atoms::nil;
  // Nests to the left, so the innermost pair comes first in the file. Each level adds one digit
  // and nil adds none, which makes 300000 bytes ending in 9.
  for (int depth = 0; depth < 300000; ++depth) nest = qx_makeHashPair(nest, qx_makeSmallInt(depth % 10));
  define("Data", nest);
  writeWhole();
  EXPECT_EQ(directory.read("f").size(), 300000);
  EXPECT_THAT(directory.read("f"), EndsWith("890123456789"));
}

TEST_F(OsModule, AFullPipeTakesAPartAndThenSuspendsTheWriter) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The system may round the requested size up, so the capacity it returns is used for the filler.
  const int room = fcntl(ends[1], F_SETPIPE_SZ, 4096);
  define("From", qx_intFromLong(osWrapHandle(ends[0])));
  define("To", qx_intFromLong(osWrapHandle(ends[1])));
  define("Filler", qx_makeString(std::string(room, 'x')));
  // The filler takes up the whole pipe, so left stays unwritten although it comes before the
  // unbound Later. Rest therefore becomes left followed by Later.
  let("Result", "OS.write", "To Filler#left#Later");
  bind("Result", "suspend(" + std::to_string(room) + " Later Rest)");
  bind("Later", "over");
  // Later is bound now, but the pipe is still full, so this call waits for room. The first read
  // below makes that room, and the second gets what the woken writer wrote.
  EXPECT_EQ(call("OS.write", "To Rest"), "suspended");
  EXPECT_EQ(read("From").size(), room);
  EXPECT_EQ(read("From"), "leftover");
}

TEST_F(OsModule, FilesAreWrittenPositionedReadAndRemoved) {
  createFile();
  EXPECT_EQ(call("OS.write", "F hello#[10 255]"), "7");
  EXPECT_EQ(call("OS.lSeek", "F ~3 'SEEK_END'"), "4");
  // The position is 4, so the bytes 111, 10 and 255 remain. The list read is closed with the given
  // tail, here end, and the count is that of the bytes found, however large the request.
  EXPECT_EQ(call("OS.read", "F 100000000000 Head end Count"), "ok");
  EXPECT_EQ(show("Head#Count"), show("(111|10|255|end)#3"));
  // At the end of the file nothing is read, so the head is just the tail and the count is 0. The
  // next call expects a count of 1 and so fails to unify.
  EXPECT_EQ(call("OS.read", "F 10 end end 0"), "ok");
  EXPECT_THAT(call("OS.read", "F 10 _ nil 1"), StartsWith("failure"));
  // Moves past the end, to an offset that does not fit in 32 bits. The single byte written there
  // makes the size 5000000001.
  EXPECT_EQ(call("OS.lSeek", "F 5000000000 'SEEK_SET'"), "5000000000");
  EXPECT_EQ(call("OS.write", "F x"), "1");
  EXPECT_EQ(call("OS.close", "F"), "ok");

  struct stat status {};
  ASSERT_EQ(stat((directory / "f").c_str(), &status), 0);
  // The owner may read as well, although createFile passes only S_IWUSR.
  EXPECT_EQ(status.st_mode & 0777, 0600);
  EXPECT_EQ(call("OS.stat", pathOf("f")),
            "stat(mtime:" + std::to_string(status.st_mtime) + " size:5000000001 type:reg)");
  EXPECT_THAT(call("OS.open", pathOf("f") + " ['O_CREAT' 'O_EXCL'] nil"), HasSubstr(" 17 "));
  EXPECT_EQ(call("OS.unlink", pathOf("f")), "ok");
  EXPECT_THAT(directory.list(), testing::IsEmpty());

  directory.write("log", "a");
  // With O_APPEND the new byte lands after the existing a, and O_TEXT leaves the newline as a
  // single byte.
  let("Log", "OS.open", pathOf("log") + " ['O_WRONLY' 'O_APPEND' 'O_TEXT'] nil");
  call("OS.write", "Log [10]");
  EXPECT_EQ(directory.read("log"), "a\n");
  EXPECT_EQ(call("OS.fileDesc", "'STDIN_FILENO'"), "200000");
}

TEST_F(OsModule, DirectoriesAreListedAndEntered) {
  const std::string deep = std::string(200, 'a') + "/" + std::string(200, 'b');
  directory.write(deep + "/file", "");
  // The working directory belongs to the whole process, so it is saved here and restored below for
  // the tests that follow.
  let("Before", "OS.getCWD");
  EXPECT_EQ(call("OS.chDir", pathOf(deep)), "ok");
  EXPECT_EQ(call("OS.getCWD"), pathOf(deep));
  let("Names", "OS.getDir", "'.'");
  std::set<std::string> names;
  // Collected in a set because the order of directory entries is not fixed.
  for (const TermWord name : ListElements(term("Names"))) names.insert(textOf(name));
  EXPECT_THAT(names, testing::ElementsAre(".", "..", "file"));
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  for (const auto& [path, type] : {std::pair{"'.'", "dir"}, {"fifo", "fifo"}, {"'/dev/null'", "chr"}}) {
    EXPECT_THAT(call("OS.stat", path), EndsWith("type:"s + type + ")"));
  }
  EXPECT_EQ(call("OS.chDir", "Before"), "ok");

  let("Name", "OS.tmpnam");
  EXPECT_THAT(textOf("Name"), HasSubstr("/qxtmp"));
}

TEST_F(OsModule, EveryWaiterOnADescriptorIsWoken) {
  const Pipe pipe = osPipe().value();
  define("P", qx_intFromLong(pipe.readEnd));
  // Three threads ask for one byte each from the same empty pipe, so all of them wait on one
  // descriptor.
  for (const char* name : {"A", "B", "C"}) {
    spawn("putConstant P x0; putConstant 1 x1; putConstant "s + name +
          " x2; putConstant nil x3; createVariable x4\n" + "callBI OS.read x0 x1 x2 x3 x4");
  }
  runUntilIdle();
  collect();
  const auto served = [&] {
    return qx_isDetermined(term("A")) + qx_isDetermined(term("B")) + qx_isDetermined(term("C"));
  };
  // Each byte can serve only one thread. The others must go on waiting and still be woken by a
  // later byte, so the count goes to 1 and then to 2.
  for (const int count : {1, 2}) {
    osWrite(pipe.writeEnd, "x", 1);
    EXPECT_TRUE(runUntil([&] { return served() == count; }));
  }
  // The last one learns that its descriptor is gone.
  EXPECT_EQ(call("OS.close", "P"), osError(R"(os "select" 9 "Bad file descriptor")"));
}

TEST_F(OsModule, DeSelectForgetsAWaiter) {
  const Pipe pipe = osPipe().value();
  define("P", qx_intFromLong(pipe.readEnd));
  // The thread binds Woken only after OS.readSelect lets it go on, so Woken tells whether it was
  // woken.
  run("putConstant P x0; callBI OS.readSelect x0; putConstant Woken x0; getLiteral yes x0");
  EXPECT_EQ(call("OS.deSelect", "P"), "ok");
  // The pipe becomes readable, which would wake the thread if it were still registered.
  osWrite(pipe.writeEnd, "x", 1);
  EXPECT_FALSE(runUntil([&] { return qx_isDetermined(term("Woken")); }, 50));
}

TEST_F(OsModule, AHundredSocketsAreWatchedAtOnce) {
  QX_IN_PRIVATE_NETWORK();
  openBound("Server", "Port");
  EXPECT_EQ(call("OS.listen", "Server 5"), "ok");
  run("putConstant Server x0; callBI OS.acceptSelect x0; putConstant Pending x0; getLiteral yes x0");
  EXPECT_EQ(show("Pending"), "_");
  let("Client", "OS.socket", "'PF_INET' 'SOCK_STREAM' tcp");
  call("OS.connect", "Client localhost Port");
  EXPECT_TRUE(runUntil([&] { return show("Pending") == "yes"; }));
  // Takes the first client out of the queue, so each connect below accepts its own connection.
  call("OS.accept", "Server");

  constexpr int Count = 100;
  for (int index = 0; index < Count; ++index) {
    const std::string n = std::to_string(index);
    connect("Client" + n, "Accepted");
    run("putConstant Accepted x0; putConstant 9 x1; putConstant Got" + n +
        " x2; putConstant nil x3; createVariable x4\n" + "callBI OS.read x0 x1 x2 x3 x4");
  }
  // Data arrives in the reverse order of the reads, so a reader has to be found by its descriptor
  // and not by its turn. Each result must still be unbound just before its own message is sent.
  for (int index = Count; index-- > 0;) {
    const std::string n = std::to_string(index);
    EXPECT_EQ(show("Got" + n), "_");
    call("OS.send", "Client" + n + " " + n + " nil");
    ASSERT_TRUE(runUntil([&] { return qx_isDetermined(term("Got" + n)); }));
    EXPECT_EQ(textOf("Got" + n), n);
  }
}

TEST_F(OsModule, AFullSocketGivesAContinuationOrSuspendsButLosesNothing) {
  QX_IN_PRIVATE_NETWORK();
  openBound("Server", "Port");
  const int small = 4096;
  // Set on the listening socket because accepted sockets inherit its buffer size.
  setsockopt(qx_smallIntValue(term("Server")), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  call("OS.listen", "Server 1");
  connect("Client", "Accepted");
  setsockopt(qx_smallIntValue(term("Client")), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

  std::string message;
  // Consecutive numbers make a lost, repeated or misplaced piece visible in the final comparison.
  for (int index = 0; message.size() < 100000; ++index) message += std::to_string(index);
  define("Data", qx_makeString(message));
  std::string received;
  int shortSends = 0;
  for (bool done = false; !done;) {
    call("OS.send", "Client Data nil");
    // Held in a local, so the result of this send stays at hand while the reads below make room
    // for it.
    const Root result = term("Out");
    while (!qx_isDetermined(result)) received += read("Accepted");
    done = qx_isInt(qx_deref(result));
    if (done) continue;
    const RecordView continuation(qx_deref(result));
    // A count below 16384 means that the socket took less than one call may send, so its buffer
    // was full. The check after the loop makes sure that this did happen.
    shortSends += qx_smallIntValue(continuation[0]) < 16384;
    define("Data", continuation[2]);
  }
  EXPECT_GT(shortSends, 0);
  EXPECT_EQ(call("OS.shutDown", "Client 1"), "ok");
  // With the sending side shut down, an empty read marks the end of the stream, after the bytes
  // still in transit.
  for (std::string more; !(more = read("Accepted")).empty();) received += more;
  EXPECT_TRUE(received == message);

  // The port is free again at once, although one of its connections is still there.
  call("OS.close", "Server");
  let("Again", "OS.socket", "'PF_INET' 'SOCK_STREAM' nil");
  EXPECT_EQ(call("OS.bind", "Again Port"), "ok");
}

TEST_F(OsModule, DatagramsCarryTheirSender) {
  QX_IN_PRIVATE_NETWORK();
  openBound("A", "PortA", "'SOCK_DGRAM'");
  openBound("B", "PortB", "'SOCK_DGRAM'");
  // Waits for a datagram but only peeks at two bytes of it, so the whole message is still there
  // for the next OS.receiveFrom.
  run("putConstant B x0; putConstant 2 x1; putConstant ['MSG_PEEK'] x2; putConstant Peeked x3; putConstant "
      "nil x4\n"
      "callBI OS.receiveFrom x0 x1 x2 x3 x4 x0 x1 x2");
  EXPECT_EQ(call("OS.sendTo", "A ping nil localhost PortB"), "4");
  ASSERT_TRUE(runUntil([&] { return qx_isDetermined(term("Peeked")); }));
  EXPECT_EQ(textOf("Peeked"), "pi");
  // The list received ends in the given tail "!", so the four bytes of ping unify with "ping!".
  // The result names the sender's host and port and the number of bytes.
  EXPECT_EQ(call("OS.receiveFrom", "B 100 nil \"ping!\" \"!\""), show("\"localhost\"#PortA#4"));

  let("Rival", "OS.socket", "'PF_INET' 'SOCK_DGRAM' udp");
  // B still holds PortB, so a second datagram socket cannot bind to it.
  EXPECT_THAT(call("OS.bind", "Rival PortB"), HasSubstr(" 10048 "));
}

TEST_F(OsModule, NamesAreLookedUp) {
  // A numeric address serves as its own name and as its only address.
  EXPECT_EQ(call("OS.getHostByName", "'10.1.2.3'"),
            show(R"(hostent(name:"10.1.2.3" aliases:nil addrList:["10.1.2.3"]))"));
  EXPECT_EQ(call("OS.getServByName", "http tcp"), "80");
  EXPECT_EQ(call("OS.getServByName", "nonsense tcp"), "false");
}

}  // namespace
