// C callbacks that the scheduler checks at every tick and runs between threads.
#pragma once

#include <array>
#include <cstdint>

// It is given the machine clock. A check answers whether the task is due. A run answers false to make the
// later tasks wait for another round.
using PollFunction = bool (*)(int64_t clockMs, void* argument);

class PollTaskTable {
 public:
  bool add(void* argument, PollFunction check, PollFunction run);  // False when all slots are taken.
  bool remove(void* argument, PollFunction check);

  // How long an idle machine may sleep before it checks the task again; 0 for no limit.
  void setInterval(void* argument, int ms);
  int interval() const { return interval_; }

  void checkPollTasks();
  void runPollTasks();

 private:
  struct Slot {
    void* argument = nullptr;
    PollFunction check = nullptr;  // Null in a free slot.
    PollFunction run = nullptr;
    int intervalMs = 0;
    bool ready = false;
  };

  void updateInterval();

  std::array<Slot, 6> slots_;
  int interval_ = 0;
};
