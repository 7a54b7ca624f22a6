// The platform's few signals. Catching one only marks it as pending; its handlers run later, between
// threads of the language, when the scheduler serves `StatusBit::SignalPending`. A host's signal that
// would end the machine by default ends the process half a second later if it has not been served by then.
//
// Some names share a number, and whatever goes by number finds the first entry that has it. A real
// segmentation violation, bus error or arithmetic fault cannot wait, and ends the process at once; the first
// two are reported as internal errors.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

enum SignalNumber : int {
  SignalInterrupt = 2,
  SignalArithmetic = 8,
  SignalSegmentation = 11,
  SignalTerminate = 15,
};

enum class SignalAction { Default, Ignore, CallProcedure };

struct SignalEntry {
  int number;
  const char* name;
  void (*cHandler)();
  std::atomic<SignalAction> action{SignalAction::Default};
  std::atomic<bool> pending{false};

  // For `CallProcedure`. This layer knows no terms: whoever sets the action keeps the word alive.
  uint32_t procedure = 0;
  void (*callProcedure)(const SignalEntry& signal) = nullptr;
};

// Puts every signal back to its default action and starts catching the host's.
void initSignals();

// The entry of that name, or null.
SignalEntry* findSignal(std::string_view name);

// The number of that name, or -1.
int osSignalNumber(std::string_view name);

// False when no signal has the number.
bool osSetSignalCHandler(int number, void (*handler)());

// Marks the signal as pending unless it is ignored. False when no signal has the number.
bool signalCatcher(int number);

// Clears `StatusBit::SignalPending` and runs the handlers of the pending signals. A procedure replaces a C
// handler that would end the process, and follows any other.
void runPendingSignals();

// The C handlers, besides `errorHandlerBanner`.
void ignoreSignal();
void exitOnSignal();
void segvHandler();
void busErrorHandler();
