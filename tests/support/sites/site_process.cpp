/*
 * Steers a site process through its standard input and output, one command and one answer at a
 * time. Nearly all methods go through ask(), which also gathers what the site prints in between.
 * Names such as Out live in the site, so a later command can use the output of an earlier one.
 */
#include "tests/support/sites/site_process.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "tests/support/sites/fake_peer.h"

namespace {

// The site watches this process as its parent.
std::vector<std::string> withParent(std::vector<std::string> environment) {
  environment.push_back("QXPPID=" + std::to_string(getpid()));
  return environment;
}

}  // namespace

std::string Ticket::text() const {
  return "'127.0.0.1' " + std::to_string(port) + " " + std::to_string(timeStamp) + " " + std::to_string(pid);
}

// The port is the first two bytes of its word: 9400 gives b8 24.
std::string Ticket::bytes(char tag) const {
  return tag + number(0x7f000001) + word(port).substr(0, 2) + number(timeStamp) + number(pid);
}

SiteProcess::SiteProcess(bool startsLayer, const std::vector<std::string>& environment)
    : process_({QX_TEST_SITE}, {.environment = withParent(environment), .mergeErrors = true}) {
  if (startsLayer) ticket();
}

const Ticket& SiteProcess::ticket() {
  // Port 0 means that the site has not been asked yet; later calls return the stored ticket.
  if (ticket_.port != 0) return ticket_;
  const std::string text = call("PID.get");
  const size_t port = text.find("port:");
  if (port == text.npos ||
      std::sscanf(&text[port], "port:%hu time:%u#%u", &ticket_.port, &ticket_.timeStamp, &ticket_.pid) != 3) {
    throw std::runtime_error("no ticket: " + text);
  }
  return ticket_;
}

void SiteProcess::let(const std::string& name, const std::string& builtin, const std::string& inputs) {
  const std::string result = call(builtin, inputs);
  if (result.starts_with("error(")) throw std::runtime_error(builtin + ": " + result);
  define(name, "Out");
}

// Value.wait suspends the thread until x0 is determined, and the answer then shows it.
std::string SiteProcess::await(const std::string& term) {
  return evaluate("putConstant " + term + " x0; callBI Value.wait x0");
}

void SiteProcess::send(const Ticket& to, const std::string& message) {
  call("PID.toPort", to.text());
  const std::string result = call("Port.send", "Out " + message);
  if (result != "ok") throw std::runtime_error("send: " + result);
}

// Waits for the arrival, so the name is usable in the other site on return. It takes the next
// message there, so earlier ones must have been received before.
void SiteProcess::give(SiteProcess& other, const std::string& name) {
  send(other.ticket(), "gift('" + name + "' " + name + ")");
  const std::string message = other.received();
  if (!message.starts_with("gift(")) throw std::runtime_error("no gift: " + message + other.printed());
}

std::string SiteProcess::printed() {
  // No such command exists, but its empty answer brings along everything printed before it.
  ask("nothing");
  return std::exchange(printed_, "");
}

void SiteProcess::kill() {
  process_.signal(SIGKILL);
  process_.wait();
}

std::string SiteProcess::ask(const std::string& command, const std::string& a, const std::string& b) {
  std::string line = command + '\t' + a + '\t' + b;
  // A line break would end the command early; code may have a semicolon in its place.
  std::ranges::replace(line, '\n', ';');
  process_.write(line + '\n');
  // Whatever precedes the opening mark was printed by the program. readUntil() includes the mark,
  // which is then cut off.
  printed_ += process_.readUntil("\1");
  printed_.pop_back();
  std::string answer = process_.readUntil("\2");
  answer.pop_back();
  return answer;
}
