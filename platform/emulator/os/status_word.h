// The machine's status word: requests that the scheduler serves between threads. The engine gives up the
// processor at its next check point whenever the word is not zero.
//
// The timer thread and signal handlers set bits too, so the word is atomic. A bit carries no data with it,
// so relaxed order is enough, and the engine's test is one plain load.
#pragma once

#include <atomic>
#include <cstdint>

enum class StatusBit : uint32_t {
  SliceOver = 0x04,
  IoReady = 0x08,
  AlarmDue = 0x10,
  CollectGarbage = 0x20,
  PollTaskReady = 0x40,
  SignalPending = 0x100,
  TimerTick = 0x200,
};

class StatusWord {
 public:
  [[gnu::always_inline]] bool any() const { return bits_.load(std::memory_order_relaxed) != 0; }
  bool has(StatusBit bit) const { return (bits_.load(std::memory_order_relaxed) & mask(bit)) != 0; }

  void set(StatusBit bit) { bits_.fetch_or(mask(bit), std::memory_order_relaxed); }

  // Clears the bit and tells whether it was set. A bit that is clear costs no locked instruction.
  bool take(StatusBit bit) {
    if (!has(bit)) return false;
    bits_.fetch_and(~mask(bit), std::memory_order_relaxed);
    return true;
  }
  void clear(StatusBit bit) { take(bit); }
  void clearAll() { bits_.store(0, std::memory_order_relaxed); }

 private:
  static constexpr uint32_t mask(StatusBit bit) { return static_cast<uint32_t>(bit); }

  std::atomic<uint32_t> bits_{0};
};

inline constinit StatusWord statusWord;
