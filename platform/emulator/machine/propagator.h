// Propagators as the machine knows them: objects that it runs when their variables change.
//
// A propagator lives on the heap and is copied byte for byte, so it owns no memory off the heap and holds no
// pointer into itself. It never raises an exception.
#pragma once

#include "machine/profile.h"
#include "support/flags.h"
#include "terms/tagged.h"

enum PropagateResult {
  PropFailed = 0,
  PropEntailed = 1,
  PropSleep = 3,     // Until the next wake-up.
  PropScheduled = 4  // Run it again.
};

class Propagator {
 public:
  virtual ~Propagator() = default;

  static void* operator new(size_t size) { return qx_alignedFreeListAlloc(size); }
  static void operator delete(void* block, size_t size) { qx_alignedFreeListFree(block, size); }

  void destroy() { delete this; }

  virtual size_t sizeOf() const = 0;

  // Called on a fresh copy: collects its terms and duplicates its heap arrays.
  virtual void updateHeapRefs(bool collecting) = 0;

  virtual PropagateResult propagate() = 0;

  // A list, for error messages and for the test whether it waits for anything outside its space.
  virtual TermWord getParameters() const = 0;
  virtual ProfileNode* getProfile() const = 0;

  // In a space the non-monotonic ones run last, by ascending order.
  virtual bool isMonotonic() const { return true; }
  virtual int getOrder() const { return 0; }
};

enum class PropagatorFlag : uint32_t {
  Dead = 0x02,
  Marked = 0x04,  // While suspension lists are merged.
  NonMonotonic = 0x08,
  Scheduled = 0x20,  // Queued or running.
  FeatureMonitor = 0x40,
  WaitsOutside = 0x80,  // Its spaces list it as waiting for a variable outside them.
  Unified = 0x100,      // Some of its variables may have become one since it last ran.
  FailedAndKept = 0x200,
};

// What stands for a propagator in suspension lists and queues. Its board counts it as a thread until it is
// retired. Bit 0 of the flag word is left for the collector's forwarding mark.
struct PropagatorRecord : Flags<PropagatorFlag> {
  // Counts the new record in the board.
  static PropagatorRecord* make(Propagator* propagator, Board* board);

  bool isDead() const { return has(PropagatorFlag::Dead); }

  Low<Propagator> propagator;  // Null once it is dead.
  Low<Board> board;
};

// The record that is being run.
inline PropagatorRecord* currentPropagator;

// One run, counted and, while profiling is on, measured.
PropagateResult qx_runPropagator(PropagatorRecord* record);

// The same from within another run, whose scratch memory stays.
PropagateResult qx_runNestedPropagator(PropagatorRecord* record);

// Acts on the result of a run: the propagator sleeps, is queued again, or is retired. What a failure means
// for the space is the caller's business.
void qx_settlePropagator(PropagatorRecord* record, PropagateResult result);

// apply(Name Parameters)
TermWord qx_propagatorFailureReason(const Propagator* propagator);
