// A growable stack of plain entries, for the machine's hot work lists. Unlike a vector it pushes with one
// comparison, inline, and needs no constructor to run.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <type_traits>

// Grows the entry array by half, to at least 64 entries, until `needed` fit. It does not return on failure.
void* growStackArray(void* entries, size_t entrySize, size_t& capacity, size_t needed);

template <class T>
class Stack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  constexpr Stack() = default;
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;
  ~Stack() { std::free(base_); }

  bool empty() const { return top_ == base_; }
  size_t size() const { return top_ - base_; }
  size_t capacity() const { return end_ - base_; }

  void push(T entry) {
    if (top_ == end_) [[unlikely]]
      resize(1);
    *top_++ = entry;
  }
  T pop() { return *--top_; }
  T& top() const { return top_[-1]; }
  T& operator[](size_t index) const { return base_[index]; }

  // Drops all but the lowest `size` entries.
  void truncate(size_t size) { top_ = base_ + size; }

  // Makes room for `more` further entries.
  [[gnu::noinline]] void resize(size_t more) {
    const size_t used = size();
    size_t room = capacity();
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer.
    base_ = static_cast<T*>(growStackArray(base_, sizeof(T), room, used + more));
    top_ = base_ + used;
    end_ = base_ + room;
  }

 private:
  T* top_ = nullptr;
  T* end_ = nullptr;
  T* base_ = nullptr;
};
