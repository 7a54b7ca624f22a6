/*
 * Keeps a small fixed table of callbacks. A check marks the tasks that are due and raises a status
 * bit; a later run clears the bit and calls the marked ones. The shortest positive interval is
 * kept up to date for the idle machine.
 */
#include "machine/poll_tasks.h"

#include <algorithm>
#include <utility>

#include "os/clock.h"
#include "os/status_word.h"

bool PollTaskTable::add(void* argument, PollFunction check, PollFunction run) {
  // A null check marks a free slot. Adding the same task twice takes two slots.
  const auto slot = std::ranges::find(slots_, nullptr, &Slot::check);
  if (slot != slots_.end()) *slot = {argument, check, run};
  return slot != slots_.end();
}

bool PollTaskTable::remove(void* argument, PollFunction check) {
  const auto slot = std::ranges::find_if(
      slots_, [&](const Slot& each) { return each.argument == argument && each.check == check; });
  if (slot == slots_.end()) return false;
  *slot = {};
  updateInterval();
  return true;
}

void PollTaskTable::setInterval(void* argument, int ms) {
  for (Slot& slot : slots_) {
    // Matches by argument alone, so tasks that share one all get the interval.
    if (slot.check && slot.argument == argument) slot.intervalMs = ms;
  }
  updateInterval();
}

void PollTaskTable::updateInterval() {
  // Intervals of 0, 50 and 20 give 20; zeros alone give 0, no limit.
  interval_ = 0;
  for (const Slot& slot : slots_) {
    if (slot.intervalMs > 0 && (interval_ == 0 || slot.intervalMs < interval_)) interval_ = slot.intervalMs;
  }
}

void PollTaskTable::checkPollTasks() {
  for (Slot& slot : slots_) {
    if (!slot.check || !slot.check(machineClockMs(), slot.argument)) continue;
    slot.ready = true;
    statusWord.set(StatusBit::PollTaskReady);
  }
}

void PollTaskTable::runPollTasks() {
  // Cleared before the tasks run, so that a bit set meanwhile is not lost.
  statusWord.clear(StatusBit::PollTaskReady);
  bool goOn = true;
  for (Slot& slot : slots_) {
    if (std::exchange(slot.ready, false) && goOn) goOn = slot.run(machineClockMs(), slot.argument);
  }
  if (!goOn) statusWord.set(StatusBit::PollTaskReady);
}
