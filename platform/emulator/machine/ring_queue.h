// A first-in first-out queue of pointers, on the heap. It grows by half when it is full.
#pragma once

#include "memory/heap.h"

template <class T>
class RingQueue {
 public:
  static constexpr uint32_t InitialSize = 32;

  // Forgets the entries and their array.
  void init(uint32_t size = InitialSize) {
    items_ = static_cast<Low<T>*>(qx_freeListAlloc(size * sizeof(Low<T>)));
    size_ = size;
    first_ = count_ = 0;
  }

  void dispose() { qx_freeListFree(items_, size_ * sizeof(Low<T>)); }

  bool empty() const { return count_ == 0; }
  uint32_t count() const { return count_; }
  uint32_t size() const { return size_; }

  // Counted from the entry that is taken next.
  Low<T>& operator[](uint32_t position) const { return items_[wrap(first_ + position)]; }

  void append(T* item) {
    if (count_ == size_) [[unlikely]]
      growRingQueue();
    (*this)[count_++] = item;
  }

  T* take() {
    T* item = items_[first_];
    first_ = wrap(first_ + 1);
    --count_;
    return item;
  }

  bool contains(const T* item) const { return find(item) < count_; }

  // Keeps the order of the rest. False when the item is not there.
  bool remove(const T* item) {
    uint32_t position = find(item);
    if (position == count_) return false;
    for (--count_; position < count_; ++position) (*this)[position] = (*this)[position + 1];
    return true;
  }

 private:
  uint32_t wrap(uint32_t index) const { return index < size_ ? index : index - size_; }

  uint32_t find(const T* item) const {
    uint32_t position = 0;
    while (position < count_ && (*this)[position] != item) ++position;
    return position;
  }

  [[gnu::noinline]] void growRingQueue() {
    RingQueue old = *this;
    init(size_ * 3 / 2);
    while (!old.empty()) items_[count_++] = old.take();
    old.dispose();
  }

  Low<Low<T>> items_;
  uint32_t size_;
  uint32_t first_;
  uint32_t count_;
};
