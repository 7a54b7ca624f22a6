// The record of the bindings that must be undone: those of variables outside the current board or older than
// the current shallow guard. Each installed board and each guard owns the entries above its mark.
#pragma once

#include "support/stack.h"
#include "terms/tagged.h"

class Trail {
 public:
  struct Entry {
    Low<TermWord> cell;  // Null in a mark.
    TermWord previous;
  };

  // Call it before the cell is overwritten.
  void note(TermWord* cell) { entries_.push({cell, *cell}); }

  void pushMark() { entries_.push({nullptr, 0}); }
  bool isAtMark() const { return entries_.empty() || !entries_.top().cell; }
  void popMark() { entries_.pop(); }

  // Restores the newest entry's cell. Answers the cell, with the content that it had been given.
  Entry undoOne() {
    const Entry entry = entries_.pop();
    return {entry.cell, std::exchange(*entry.cell, entry.previous)};
  }

  uint32_t countToMark() const {
    size_t index = entries_.size();
    while (index > 0 && entries_[index - 1].cell) --index;
    return entries_.size() - index;
  }

  void clear() { entries_.truncate(0); }

 private:
  Stack<Entry> entries_;
};

// Both undo the entries above the newest mark and pop it. The second names the variables that were bound, and
// those that they were bound to, for the running thread to wait on.
void qx_undoTrailToMark();
void qx_trailToSuspVarList();
