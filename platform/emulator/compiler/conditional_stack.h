// The open \ifdef and \ifndef directives of a parse. A file sees only those above its base, which are
// the ones that it opened itself; text is active while each of them is in its true branch.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

class ConditionalStack {
 public:
  static constexpr size_t MaxDepth = 999;

  bool isActive() const { return isActive_; }
  bool hasOpen() const { return branches_.size() > base_; }
  bool isFull() const { return branches_.size() == MaxDepth; }

  void push(bool condition) {
    branches_.push_back(condition);
    update();
  }
  void flip() {
    branches_.back().flip();
    update();
  }
  void pop() {
    branches_.pop_back();
    update();
  }

  // Returns the base of the inserting file, to be given to leaveFile.
  size_t enterFile() { return std::exchange(base_, branches_.size()); }

  // The conditionals that the inserted file left open pass to the file that inserted it.
  void leaveFile(size_t outerBase) {
    base_ = outerBase;
    update();
  }

 private:
  void update() {
    isActive_ = std::find(branches_.begin() + base_, branches_.end(), false) == branches_.end();
  }

  std::vector<bool> branches_;
  size_t base_ = 0;
  bool isActive_ = true;
};
