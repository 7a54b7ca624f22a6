#include "scheduler/io_handlers.h"

#include <list>
#include <unordered_map>

#include "machine/machine.h"
#include "machine/unify.h"
#include "os/status_word.h"
#include "os/watch.h"
#include "support/diagnostics.h"
#include "terms/roots.h"

namespace {

struct Interest {
  IoHandler handler = nullptr;
  void* argument = nullptr;
  unsigned registrations = 0;
  std::list<Root> waitingPairs;
};

struct IoHandlerNode {
  Interest& operator[](IoDirection direction) { return interests[static_cast<int>(direction)]; }

  Interest interests[2];
};

// A node is never removed, so a handler may do what it likes. Never destroyed, like the roots in it.
auto& nodes = *new std::unordered_map<int, IoHandlerNode>;

void wakeWaiters(Interest& interest) {
  for (const Root& pair : std::exchange(interest.waitingPairs, {})) unifyPairHandler(pair);
}

// Those who waited find out for themselves that it is closed.
void forgetClosed(int descriptor) {
  const auto node = nodes.find(descriptor);
  if (node == nodes.end()) return;
  for (Interest& interest : node->second.interests) {
    interest.handler = nullptr;
    wakeWaiters(interest);
  }
}

IoHandlerNode& findIoHandlerNode(int descriptor) { return nodes[descriptor]; }

Interest& watch(int descriptor, IoDirection direction) {
  setCloseObserver(forgetClosed);
  osWatchFd(descriptor, direction);
  return findIoHandlerNode(descriptor)[direction];
}

bool mayRegister(const char* operation) {
  if (!machine.onToplevel()) QX_warning("%s only on toplevel", operation);
  return machine.onToplevel();
}

void serve(int descriptor, IoDirection direction) {
  Interest& interest = findIoHandlerNode(descriptor)[direction];
  wakeWaiters(interest);
  const unsigned registration = interest.registrations;
  // A handler that is done may have registered its successor.
  if (interest.handler && interest.handler(descriptor, interest.argument) &&
      interest.registrations == registration) {
    interest.handler = nullptr;
  }
  if (!interest.handler && interest.waitingPairs.empty()) osUnwatchFd(descriptor, direction);
}

}  // namespace

void registerIoHandler(int descriptor, IoDirection direction, IoHandler handler, void* argument) {
  if (mayRegister("select")) installIoHandler(descriptor, direction, handler, argument);
}

void installIoHandler(int descriptor, IoDirection direction, IoHandler handler, void* argument) {
  Interest& interest = watch(descriptor, direction);
  interest.handler = handler;
  interest.argument = argument;
  ++interest.registrations;
}

void registerAcceptHandler(int descriptor, IoHandler handler, void* argument) {
  if (mayRegister("acceptSelect")) registerIoHandler(descriptor, IoDirection::Read, handler, argument);
}

void ioSelect(int descriptor, IoDirection direction, TermWord variable, TermWord value) {
  if (!mayRegister("select")) return;
  if (osIsReady(descriptor, direction) == 1) return qx_unifyInThread(variable, value);
  watch(descriptor, direction).waitingPairs.emplace_back(qx_makePair(variable, value));
}

void ioAcceptSelect(int descriptor, TermWord variable, TermWord value) {
  if (!mayRegister("acceptSelect")) return;
  watch(descriptor, IoDirection::Read).waitingPairs.emplace_back(qx_makePair(variable, value));
}

void unregisterIoHandler(int descriptor, IoDirection direction) {
  osUnwatchFd(descriptor, direction);
  Interest& interest = findIoHandlerNode(descriptor)[direction];
  interest.handler = nullptr;
  interest.waitingPairs.clear();
}

void ioDeselect(int descriptor) {
  unregisterIoHandler(descriptor, IoDirection::Read);
  unregisterIoHandler(descriptor, IoDirection::Write);
}

void pollIo() {
  if (checkIO() > 0) statusWord.set(StatusBit::IoReady);
}

void runIoHandlers() {
  statusWord.clear(StatusBit::IoReady);
  selectReady();
  while (const auto ready = nextReady()) serve(ready->fd, ready->direction);
}

void unifyPairHandler(TermWord pair) { qx_unifyInThread(qx_head(pair), qx_tail(pair)); }
