// A set of named bits, for records whose state is a flag word.
#pragma once

#include <cstdint>

template <class Flag>
struct Flags {
  // True when any of the flags is set.
  template <class... More>
  bool has(Flag flag, More... more) const {
    return (flags & bits(flag, more...)) != 0;
  }

  template <class... More>
  void set(Flag flag, More... more) {
    flags |= bits(flag, more...);
  }

  template <class... More>
  void clear(Flag flag, More... more) {
    flags &= ~bits(flag, more...);
  }

  void assign(Flag flag, bool on) { on ? set(flag) : clear(flag); }

  uint32_t flags = 0;

 private:
  template <class... Each>
  static constexpr uint32_t bits(Each... each) {
    return (static_cast<uint32_t>(each) | ...);
  }
};
