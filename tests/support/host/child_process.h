// Real programs, run by a test. Every wait has a time limit, whose expiry throws and so fails the test, and
// a child that is still running when its object goes is killed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Generous, since tests share their machine.
inline constexpr std::chrono::seconds TestPatience{60};

struct ChildOptions {
  // Changes to the test's own environment: "NAME=value" sets a variable and "NAME" removes it.
  std::vector<std::string> environment = {};
  std::string directory = {};
  bool mergeErrors = false;  // Sends the standard error to the output, in order.
  std::chrono::seconds patience = TestPatience;
};

struct ProgramResult {
  int status;  // The exit code, or 128 plus the fatal signal.
  std::string output;
  std::string errors;
};

class ChildProcess {
 public:
  // `command` is the program, sought in PATH, and its arguments.
  explicit ChildProcess(const std::vector<std::string>& command, const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  void signal(int number) const;

  // Output is collected meanwhile, so no amount of either can deadlock.
  void write(std::string_view bytes);
  void closeInput();

  // Takes the output up to and including `end`. Throws if the output ends first.
  std::string readUntil(std::string_view end);
  std::string readLine();  // Without its newline.

  // Waits for the child to end, with its input as it is, and gives what has not been taken of its output.
  ProgramResult wait();

 private:
  void exchangeUntil(const std::function<bool()>& done, std::string_view awaited);
  bool exchange(int timeoutMs);

  std::string name_;
  std::chrono::seconds patience_;
  int pid_ = -1;
  int exitNotice_ = -1;  // Closed once the child is reaped.
  int status_ = 0;
  int inputFd_ = -1;
  int outputFd_ = -1;
  int errorFd_ = -1;
  std::string_view unsent_;
  std::string output_;
  std::string errors_;
};

// Runs a program to its end on the given input.
ProgramResult runProgram(const std::vector<std::string>& command, std::string_view input = {},
                         const ChildOptions& options = {});

// Whether `condition` comes true within the time limit.
bool eventually(const std::function<bool()>& condition);

// False also for a process that has ended and has not been reaped.
bool isRunning(int pid);
