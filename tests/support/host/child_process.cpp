/*
 * Runs a child program with pipes on its standard streams and serves them all from one poll loop.
 * Writing, reading and waiting each call exchangeUntil with their own condition, and every round
 * of it sends pending input, collects output and notices the child's end. So a child that fills
 * its output while the test is still writing cannot block either side. A descriptor of -1 means
 * closed, and poll skips such entries.
 */
#include "tests/support/host/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "common/process.h"
#include "tests/support/host/temp_directory.h"

namespace {

using Clock = std::chrono::steady_clock;

void closeOnce(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Gives the child's end.
int openPipe(int& ourEnd, bool weRead) {
  int ends[2];
  // Close-on-exec keeps our ends out of the child. If it inherited the writing end of its own
  // input, it would never see that input end.
  if (pipe2(ends, O_CLOEXEC) < 0) throw std::runtime_error("cannot make a pipe");
  ourEnd = ends[weRead ? 0 : 1];
  // Only our end is non-blocking: a large write then sends what fits and returns to the loop,
  // while the child sees ordinary blocking pipes.
  fcntl(ourEnd, F_SETFL, O_NONBLOCK);
  return ends[weRead ? 1 : 0];
}

// `env` replaces itself with the program, which so keeps the process id.
std::vector<std::string> throughEnv(const std::vector<std::string>& command, const ChildOptions& options) {
  std::vector<std::string> words{"env"};
  std::vector<std::string> settings;
  if (!options.directory.empty()) words.push_back("--chdir=" + options.directory);
  for (const std::string& change : options.environment) {
    if (change.find('=') == std::string::npos) {
      words.push_back("--unset=" + change);
    } else {
      settings.push_back(change);
    }
  }
  // env wants its options first, then the settings, then the program. The changes "A=1" and "B"
  // with the command ls give: env --unset=B A=1 ls.
  words.insert(words.end(), settings.begin(), settings.end());
  words.insert(words.end(), command.begin(), command.end());
  return words;
}

// Takes at most one buffer per call; poll reports the rest again. A count of 0 is the end of the
// stream, while an error leaves the descriptor open for another try.
void collect(int& fd, std::string& text) {
  char buffer[65536];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) text.append(buffer, count);
  if (count == 0) closeOnce(fd);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const ChildOptions& options)
    : name_(command.at(0)), patience_(options.patience) {
  // A child that stops reading must not end the test.
  std::signal(SIGPIPE, [](int) {});
  SpawnOptions ends{.input = openPipe(inputFd_, false), .output = openPipe(outputFd_, true)};
  // Merged errors get a duplicate of the output's end, so both streams share one pipe and keep
  // their order. Being a separate descriptor, it can be closed like the others below.
  ends.error = options.mergeErrors ? fcntl(ends.output, F_DUPFD_CLOEXEC, 0) : openPipe(errorFd_, true);
  pid_ = spawnProcess("env", throughEnv(command, options), ends);
  // The child has its own copies now. Were ours kept open, the output would never reach its end.
  for (const int end : {ends.input, ends.output, ends.error}) close(end);
  if (pid_ > 0) exitNotice_ = openExitNotice(pid_);
  if (exitNotice_ < 0) throw std::runtime_error("cannot start " + name_);
}

ChildProcess::~ChildProcess() {
  // An open notice means that the child has not been reaped, so the process id is still its own.
  // After the kill it is reaped, so that no zombie stays behind.
  if (exitNotice_ >= 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int* fd : {&exitNotice_, &inputFd_, &outputFd_, &errorFd_}) closeOnce(*fd);
}

void ChildProcess::signal(int number) const {
  if (exitNotice_ >= 0) kill(pid_, number);
}

// Also returns when the child closes its input, and the rest of the bytes is then dropped.
void ChildProcess::write(std::string_view bytes) {
  unsent_ = bytes;
  exchangeUntil([&] { return unsent_.empty() || inputFd_ < 0; }, "room for its input");
  unsent_ = {};
}

void ChildProcess::closeInput() { closeOnce(inputFd_); }

// With "a\nb\n" collected and "\n" sought, this takes "a\n" and leaves "b\n" for the next call.
// The text is sought again after the loop, as the output may have closed with or without it.
std::string ChildProcess::readUntil(std::string_view end) {
  exchangeUntil([&] { return outputFd_ < 0 || output_.find(end) != std::string::npos; }, end);
  const size_t position = output_.find(end);
  if (position == std::string::npos) {
    const ProgramResult result = wait();
    throw std::runtime_error(name_ + " ended with " + std::to_string(result.status) + " before it wrote \"" +
                             std::string(end) + "\":\n" + result.output + result.errors);
  }
  std::string taken = output_.substr(0, position + end.size());
  output_.erase(0, taken.size());
  return taken;
}

std::string ChildProcess::readLine() {
  std::string line = readUntil("\n");
  line.pop_back();
  return line;
}

// The child's end is what counts here, not the end of its output, which is drained afterwards
// until a poll finds nothing more.
ProgramResult ChildProcess::wait() {
  exchangeUntil([&] { return exitNotice_ < 0; }, "its end");
  // A grandchild may hold the pipes open, so take what is there instead of waiting for their end.
  while (exchange(0)) {
  }
  return {status_, std::move(output_), std::move(errors_)};
}

// The time limit starts anew with each call. The condition is tested before the clock, so one that
// already holds never times out.
void ChildProcess::exchangeUntil(const std::function<bool()>& done, std::string_view awaited) {
  const Clock::time_point deadline = Clock::now() + patience_;
  while (!done()) {
    if (Clock::now() > deadline) {
      throw std::runtime_error(name_ + ": gave up waiting for " + std::string(awaited) + ":\n" + output_ +
                               errors_);
    }
    // A short wait, so that the deadline is checked even if the child stays silent.
    exchange(100);
  }
}

// False when nothing happened in the time given.
bool ChildProcess::exchange(int timeoutMs) {
  // The input is polled only while bytes are waiting. An idle pipe is nearly always writable, and
  // poll would return at once and spin.
  pollfd requests[] = {{unsent_.empty() ? -1 : inputFd_, POLLOUT, 0},
                       {outputFd_, POLLIN, 0},
                       {errorFd_, POLLIN, 0},
                       {exitNotice_, POLLIN, 0}};
  if (poll(requests, std::size(requests), timeoutMs) == 0) return false;
  const auto& [input, output, error, exit] = requests;
  if (input.revents) {
    const ssize_t count = ::write(inputFd_, unsent_.data(), unsent_.size());
    if (count >= 0) unsent_.remove_prefix(count);
    // The child has closed its input. Closing our end lets write finish instead of trying until
    // the deadline.
    if (count < 0 && errno == EPIPE) closeInput();
  }
  if (output.revents) collect(outputFd_, output_);
  if (error.revents) collect(errorFd_, errors_);
  if (exit.revents) {
    int waitStatus = 0;
    waitpid(pid_, &waitStatus, 0);
    status_ = exitStatusOf(waitStatus);
    // The closed notice marks the child as reaped, which ends wait and keeps signal and the
    // destructor from using the process id again.
    closeOnce(exitNotice_);
  }
  return true;
}

ProgramResult runProgram(const std::vector<std::string>& command, std::string_view input,
                         const ChildOptions& options) {
  ChildProcess child(command, options);
  child.write(input);
  // A program that reads to the end of its input would otherwise never finish.
  child.closeInput();
  return child.wait();
}

bool eventually(const std::function<bool()>& condition) {
  const Clock::time_point deadline = Clock::now() + TestPatience;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool isRunning(int pid) {
  // The state follows the program's name, which stands in parentheses.
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The name may itself contain parentheses, so the last ") " counts: in "42 (a) b) S 1" the state
  // is S. Z is a zombie and X a dead process. If the process is gone the text is empty and nothing
  // is found.
  const size_t nameEnd = status.rfind(") ");
  return nameEnd != std::string::npos && !std::strchr("ZX", status[nameEnd + 2]);
}
