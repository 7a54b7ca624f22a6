/*
 * Runs the real tkhost program on a virtual display and talks to it as the emulator does, with Tcl
 * scripts on its input and lines or error blocks on its output. Each test starts its own hosts
 * through start(), which gives them the display and the process to watch as their parent. ask()
 * wraps a command in puts, so its result comes back as one line.
 */
#include <thread>

#include "gmock/gmock.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using testing::StartsWith;

constexpr char Program[] = QX_HOME "/platform/win32-i486/tkhost.exe";

class TkHost : public testing::Test {
 protected:
  // `change` is NAME=value to replace a setting, or NAME alone to take it away.
  ChildProcess start(std::vector<std::string> arguments = {}, const std::string& change = "") {
    // Tcl and the X libraries keep memory until the end, which is no concern of ours.
    ChildOptions options{.environment = {"ASAN_OPTIONS=detect_leaks=0"}, .mergeErrors = true};
    for (const std::string& setting :
         {"DISPLAY=" + display.name(), "QXPPID=" + std::to_string(emulator.pid()), std::string("QXHOME=/")}) {
      // Compares the part before the equals sign: "QXPPID=0" drops the usual QXPPID. An empty
      // `change` needs its own test, since every string starts with an empty one.
      if (change.empty() || !setting.starts_with(change.substr(0, change.find('='))))
        options.environment.push_back(setting);
    }
    if (!change.empty()) options.environment.push_back(change);
    arguments.insert(arguments.begin(), Program);
    return ChildProcess(arguments, options);
  }

  // Each piece gets a read of its own, unless the machine is very busy; the outcome must be the same.
  static void writeInPieces(ChildProcess& host, std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) {
      host.write(piece);
      std::this_thread::sleep_for(20ms);
    }
  }

  static std::string ask(ChildProcess& host, const std::string& command) {
    host.write("puts [" + command + "]\n");
    return host.readLine();
  }

  VirtualDisplay display;
  // Stands in for the emulator: a process that does nothing but live, until a test kills it.
  ChildProcess emulator{{"sleep", "300"}};
};

TEST_F(TkHost, RunsACommandOnceItIsComplete) {
  ChildProcess host = start();
  EXPECT_EQ(ask(host, "wm state ."), "withdrawn");
  // The pieces break inside braces and after a continued line, where the command must wait for
  // more. The last one ends with a semicolon and no line break, which is enough to run it, while
  // the escaped semicolon before it is text.
  writeInPieces(host, {"\n", "button .b", " -text {a\n", "b} \\\n", "-width 3\n", "puts x\\;", "y;"});
  EXPECT_EQ(host.readLine(), "x;y");
  EXPECT_EQ(ask(host, "list [string length [.b cget -text]] [.b cget -width]"), "3 3");

  // Tcl sees two backslashes, an escaped one, so the line break after them ends the command.
  host.write("puts ends\\\\\n");
  EXPECT_EQ(host.readLine(), "ends\\");
  EXPECT_EQ(ask(host, "string length {" + std::string(100000, '\n') + "}"), "100000");
}

TEST_F(TkHost, PutsWritesBytesToTheEmulatorWhateverTheChannel) {
  ChildProcess host = start();
  // An unknown channel is accepted, and the old trailing nonewline does not suppress the line
  // break after d.
  host.write("puts -nonewline a; puts nowhere b; puts -nonewline stderr c; puts stdout d nonewline\n");
  EXPECT_EQ(host.readUntil("d\n"), "ab\ncd\n");
  // The length is given because the string starts with a null byte. The bytes c3 a9 would be one
  // character in UTF-8 but must count as two here.
  const std::string raw("\0\x80\xc3\xa9\xff", 5);
  EXPECT_EQ(ask(host, "set s " + raw), raw);
  EXPECT_EQ(ask(host, "string length $s"), "5");
}

TEST_F(TkHost, AFailingScriptGivesOneErrorBlockAndTheHostGoesOn) {
  ChildProcess host = start();
  // The three lines arrive together and run as one script: the block quotes all of it, and the 2
  // is never printed.
  host.write("puts 1\nx\xe9\nputs 2\n");
  EXPECT_EQ(host.readUntil("\n.\n"),
            "1\nw --- puts 1\nx\xe9\nputs 2\n---  invalid command name \"x\xe9\"\n---\n.\n");
  host.write("puts -nonewline;");
  EXPECT_EQ(
      host.readUntil("\n.\n"),
      "w --- puts -nonewline;---  wrong # args: should be \"puts ?-nonewline? ?fileId? string\"\n---\n.\n");
  EXPECT_EQ(ask(host, "catch {puts a b c d}"), "1");
}

TEST_F(TkHost, KeepsOrderWhileAScriptRunsTheEventLoop) {
  ChildProcess host = start();
  // vwait and update run the event loop while more input arrives. Those commands must wait until
  // the running script has printed "first".
  host.write("puts waiting; after 300 {set done 1}; vwait done; update; puts first\n");
  EXPECT_EQ(host.readLine(), "waiting");
  writeInPieces(host, {"puts second\n", "puts third\n"});
  EXPECT_EQ(host.readUntil("third\n"), "first\nsecond\nthird\n");
}

TEST_F(TkHost, TakesAScriptNameAndArguments) {
  // An abbreviated -file names the script, and the words after it become $argv.
  ChildProcess named = start({"-fi", "script", "a b", "c"});
  EXPECT_EQ(ask(named, "list $argv0 $argc $argv $tcl_interactive"), "script 2 {{a b} c} 0");
  ChildProcess plain = start({"-name", "app"});
  EXPECT_EQ(ask(plain, "list [file tail $argv0] [tk appname]"), "tkhost.exe app");
}

TEST_F(TkHost, EndsWithItsInputItsMainWindowOrItsParent) {
  ChildProcess cutOff = start();
  cutOff.write("puts last\n");
  cutOff.closeInput();
  const ProgramResult lost = cutOff.wait();
  EXPECT_EQ(lost.output, "last\nw Fatal Error in Wish: Connection to engine lost\n.\n");
  EXPECT_EQ(lost.status, 1);

  ChildProcess closed = start();
  closed.write("destroy .\n");
  EXPECT_EQ(closed.wait().status, 0);

  ChildProcess stuck = start();
  // The endless loop never returns to the event loop, yet the death of the parent must still end
  // the host.
  stuck.write("puts stuck; while 1 {}\n");
  EXPECT_EQ(stuck.readLine(), "stuck");
  emulator.signal(SIGKILL);
  EXPECT_EQ(stuck.wait().status, 0);
}

TEST_F(TkHost, ReportsWhatKeepsItFromStarting) {
  const struct {
    std::vector<std::string> arguments;
    std::string environment;
    std::string message;
  } cases[] = {
      {{}, "QXHOME", "QXHOME not set\n\n.\n"},        {{}, "QXPPID", "getenv failed\n.\n"},
      {{}, "QXPPID=0", "OpenProcess(0) failed\n.\n"}, {{}, "DISPLAY=:none", "Tcl_AppInit failed: "},
      {{"-help"}, "", "Command-specific options:"},   {{"--", "-help"}, "", "Command-specific options:"},
  };
  // Only the start of the output is compared, since Tcl and Tk add text of their own to some
  // messages.
  for (const auto& [arguments, environment, message] : cases) {
    const ProgramResult result = start(arguments, environment).wait();
    EXPECT_THAT(result.output, StartsWith("w Fatal Error in Wish: " + message));
    EXPECT_EQ(result.status, 1);
  }
}

}  // namespace
