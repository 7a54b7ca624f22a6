// The state of one run of the copy routines, private to this folder.
//
// A copied object is recognised by a forwarding mark in one of its words:
//
//   variable cell, pair head, record label, name home    the copy's address, tagged TagGcMark
//   variable object's suspension list                    its new cell, with ForwardedBit
//   constant header, thread's board, record's flags,
//   extension's `forward`                                the copy's address, with ForwardedBit
//   vector count                                         the copy's address, with VectorForwardedBit
//   board's and actor's `copy`                           the copy's address
//
// Cloning notes every word of the store that it overwrites, and puts it back at the end.
#pragma once

#include <cstring>

#include "gc/copy.h"
#include "support/stack.h"

class CodeArea;
struct CallCache;

inline constexpr uint32_t ForwardedBit = 1;
inline constexpr uint32_t VectorForwardedBit = 1U << 31;

// What is queued to have its contents copied: the original of the first two, the copy of the others.
enum class WorkKind : uint32_t {
  Pair,
  Record,
  Board,
  Actor,
  Thread,
  Propagator,
  Variable,
  Constant,
  Extension
};

struct Copier {
  struct Overwritten {
    Low<uint32_t> word;
    uint32_t previous;
  };

  void queue(const void* object, WorkKind kind) {
    work.push(toWord(object) << 2 | static_cast<uint32_t>(kind));
  }

  // Writes a forwarding mark into a 32-bit field of the original.
  template <class Field>
  void mark(Field& field, uint32_t forward) {
    static_assert(sizeof(Field) == sizeof(uint32_t));
    auto* word = reinterpret_cast<uint32_t*>(&field);
    if (!collecting) undo.push({word, *word});
    *word = forward;
  }

  // Whether what belongs to this resolved board is shared with the clone.
  bool shares(const Board* home) const { return home->has(BoardFlag::OutsideClone); }

  bool collecting = true;
  bool collectsCode = false;  // Code areas are marked only when they are reached.
  bool ground = true;         // Nothing with a home has been copied.
  Board* cloneRoot = nullptr;

  Stack<uint32_t> work;
  Stack<Low<TermWord>> variableRefs;  // New locations that still refer to an old cell.
  Stack<Overwritten> undo;
};

inline constinit Copier copier;

// The copy that a word with ForwardedBit names, or null.
template <class T>
T* forwardedTo(uint32_t word) {
  return (word & ForwardedBit) != 0 ? fromWord<T>(word - ForwardedBit) : nullptr;
}

// Byte for byte. The size is a multiple of 4.
template <class T>
T* shallowCopy(const T* original, size_t size = sizeof(T)) {
  void* block = alignof(T) > 4 ? qx_heapAllocAligned(size) : qx_heapAlloc(size);
  return static_cast<T*>(std::memcpy(block, static_cast<const void*>(original), size));
}

// For a resolved board: neither it nor any board above it has been discarded.
bool isAlive(const Board* board);

// The second halves of the copy routines.
void scanPair(Pair* original);
void scanRecord(Record* original);
void scanBoard(Board* board);
void scanActor(Actor* actor);
void scanThread(ThreadRecord* thread);
void scanPropagator(PropagatorRecord* record);
void scanVariable(VarObject* variable);
void scanConstant(ConstObject* constant);
void scanExtension(QX_Extension* extension);

// Once all work is done, gives every variable that is only referred to a cell of its own.
void qx_gcFixVarRefs();

// In a new array that fits the entries, without those that are dropped.
template <class T>
void copyQueue(RingQueue<T>& queue, T* (*copyEntry)(T*)) {
  const RingQueue<T> old = queue;
  queue.init(
      std::max(RingQueue<T>::InitialSize, std::min(2 * old.count(), (old.count() + old.size() + 1) / 2)));
  for (uint32_t position = 0; position < old.count(); ++position) {
    if (T* copy = copyEntry(old[position])) queue.append(copy);
  }
}

// Code is not copied, only marked as used. These do nothing while cloning.
void markCodeArea(CodeArea* area);
void markCodeAt(const CodeWord* pc);
void markCallCache(CallCache* cache);

void markCodeRoots();
void sweepCode();
