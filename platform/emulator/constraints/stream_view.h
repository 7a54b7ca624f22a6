// A list that a propagator reads while it grows. The view may be a field of the propagator.
#pragma once

#include "gc/copy.h"
#include "terms/tagged.h"

class StreamView {
 public:
  explicit StreamView(TermWord stream) : tail_(stream) { setFlags(); }

  // Looks at the tail again. A view that is kept between runs needs that at the start of each.
  void setFlags();

  // No element is available now.
  bool isAtEnd() const { return state_ != State::HasElement; }
  // None will ever be: the list has ended, or is invalid.
  bool isClosed() const { return state_ == State::Ended || state_ == State::Invalid; }
  // The rest is a list or a free variable. A future, a constrained variable or a cyclic list is not.
  bool isValid() const { return state_ != State::Invalid; }

  // The part that has not been read.
  TermWord tail() const { return tail_; }

  // The next element, or 0.
  TermWord get();

  // Writes an element at the tail of a stream and answers the new tail; 0 unless that succeeds at once.
  TermWord put(TermWord tail, TermWord element);

  // Skips the unread elements. True when the stream is open, and the running propagator then waits for it.
  bool leave();
  void fail() {}

  void updateHeapRefs() { qx_gcTerm(&tail_); }

 private:
  enum class State { HasElement, Open, Ended, Invalid };

  void classifyTail();

  TermWord tail_;
  State state_;
};
