// A site in a process of its own. Terms and code are the texts of tests/support/machine/, and each site has
// its own names for terms. Only for tests that run in a private network.
#pragma once

#include <cstdint>

#include "tests/support/host/child_process.h"

struct Ticket {
  // The arguments of PID.toPort.
  std::string text() const;

  // As a message names the site: 31 for a living one, 33 for one that has failed.
  std::string bytes(char tag = 31) const;

  uint16_t port;
  uint32_t timeStamp;
  uint32_t pid;
};

class SiteProcess {
 public:
  // Without `startsLayer`, the layer is not started before the ticket is asked for. `environment` changes the
  // site's environment as ChildOptions says.
  explicit SiteProcess(bool startsLayer = true, const std::vector<std::string>& environment = {});

  const Ticket& ticket();

  // These wait for the result, or for the exception that takes its place.
  std::string call(const std::string& builtin, const std::string& inputs = "") {
    return ask("call", builtin, inputs);
  }
  std::string evaluate(const std::string& code) { return ask("evaluate", code); }

  // Names the output of a builtin.
  void let(const std::string& name, const std::string& builtin, const std::string& inputs = "");
  void define(const std::string& name, const std::string& term) { ask("define", name, term); }
  void defineCounterObject(const std::string& name) { ask("object", name); }
  void drop(const std::string& name) { define(name, "unit"); }

  // Runs the code in a new thread, as far as it gets without waiting.
  void start(const std::string& code) { ask("start", code); }

  std::string show(const std::string& term) { return ask("show", term); }

  // Waits until the term is determined.
  std::string await(const std::string& term);

  // The exceptions that no thread has caught, since this was last asked.
  std::string raised() { return ask("raised"); }

  // Sends to the port of a ticket.
  void send(const Ticket& to, const std::string& message);

  // Waits for the next so many messages to this site's ticket.
  std::string received(size_t count = 1) { return ask("received", std::to_string(count)); }

  // Sends the named term to the other site, which then knows it by that name too.
  void give(SiteProcess& other, const std::string& name);

  // Finds every solution of a script procedure, by depth-first search in spaces, and names their list
  // Solutions.
  std::string solve(const std::string& script) { return ask("solve", script); }

  // "owned borrowed": how many entries the two tables have.
  std::string tables() { return ask("tables"); }

  // "records pairs": how many site records there are, and how many address and port pairs are remembered.
  std::string sites() { return ask("sites"); }
  void collect() { ask("collect"); }

  // From now on it preempts threads, serves the network and collects at every chance.
  void stress() { ask("stress"); }

  // Moves the clock of the layer's timers forward.
  void skip(int ms) { ask("skip", std::to_string(ms)); }

  // What it has printed since this was last asked.
  std::string printed();

  void beginExit() { process_.write("exit\n"); }
  int waitForExit() { return process_.wait().status; }
  void kill();
  void signal(int number) { process_.signal(number); }

 private:
  std::string ask(const std::string& command, const std::string& a = "", const std::string& b = "");

  ChildProcess process_;
  Ticket ticket_{};
  std::string printed_;
};

// Waits until the expression has the value.
#define EXPECT_BECOMES(expression, expected) \
  EXPECT_TRUE(eventually([&] { return (expression) == (expected); })) << #expression " stays " << (expression)
