// The layouts of the constants that hold state or data, other than procedures, objects and classes. Their
// term fields hold values and references, never variable words.
#pragma once

#include "terms/const_object.h"
#include "terms/feature_table.h"

struct ForeignPointerConst : ConstObject {
  static constexpr ConstKind Kind = ConstKind::ForeignPointer;

  // What the machine's own pointers point to. The collector keeps such a target alive.
  enum class Target : uint32_t { Opaque, CodeBlock, CallCache, MatchTable };

  explicit ForeignPointerConst(void* pointer, Target target = Target::Opaque)
      : ConstObject(Kind), target(target), pointer(pointer) {}

  Target target;
  void* pointer;
};

// The state of a frame while this site holds the entity's token.
inline constexpr uint32_t FrameValid = 4;

// The part of a distributed cell or lock that the machine reads. The distribution layer extends it.
struct TokenFrameRecord {
  uint32_t state = 0;
  TermWord contents = 0;              // Of a cell, while the token is here.
  Low<ThreadRecord> owner = nullptr;  // Of a lock.
};

struct CellConst : Tertiary {
  static constexpr ConstKind Kind = ConstKind::Cell;

  CellConst(Board* home, TermWord value) : Tertiary(Kind, home), value(value) {}

  TermWord value;                         // While the cell is local.
  Low<TokenFrameRecord> frame = nullptr;  // As a manager or a frame.
};

struct PortConst : Tertiary {
  static constexpr ConstKind Kind = ConstKind::Port;

  PortConst(Board* home, TermWord stream) : Tertiary(Kind, home), stream(stream) {}

  TermWord stream;  // The future at the end of the stream.
};

// A thread that waits for a local lock, until the variable is bound.
struct LockQueueEntry {
  Low<ThreadRecord> thread;
  TermWord variable;
  Low<LockQueueEntry> next;
};

struct LockConst : Tertiary {
  static constexpr ConstKind Kind = ConstKind::Lock;

  explicit LockConst(Board* home) : Tertiary(Kind, home) {}

  // While the lock is local.
  Low<ThreadRecord> owner = nullptr;
  Low<LockQueueEntry> queue = nullptr;  // The oldest entry.
  Low<LockQueueEntry> queueEnd = nullptr;

  Low<TokenFrameRecord> frame = nullptr;  // As a manager or a frame.
};

struct SpaceConst : SituatedConst {
  static constexpr ConstKind Kind = ConstKind::Space;

  SpaceConst(Board* home, Board* spaceBoard) : SituatedConst(Kind, home), spaceBoard(spaceBoard) {}

  Low<Board> spaceBoard;  // Null once the space is merged or known to have failed.
  uint32_t merged = false;
};

struct ChunkConst : SituatedConst {
  static constexpr ConstKind Kind = ConstKind::Chunk;

  ChunkConst(Board* home, TermWord record) : SituatedConst(Kind, home), record(record) {}

  TermWord record;
};

struct ArrayConst : SituatedConst {
  static constexpr ConstKind Kind = ConstKind::Array;

  // The elements are left unset.
  ArrayConst(Board* home, int low, uint32_t width)
      : SituatedConst(Kind, home), elements(heapNewArray<TermWord>(width)), low(low), width(width) {}

  bool covers(int index) const { return static_cast<uint32_t>(index - low) < width; }
  TermWord& at(int index) const { return elements[index - low]; }

  Low<TermWord> elements;
  int32_t low;
  uint32_t width;
};

struct DictionaryConst : SituatedConst {
  static constexpr ConstKind Kind = ConstKind::Dictionary;
  static constexpr uint32_t InitialSlots = 4;

  explicit DictionaryConst(Board* home, FeatureHashTable* table = FeatureHashTable::create(InitialSlots))
      : SituatedConst(Kind, home), table(table) {}

  TermWord get(TermWord key) const { return table->lookup(key); }
  void put(TermWord key, TermWord value) { FeatureHashTable::update(table, key, value); }
  void remove(TermWord key) { FeatureHashTable::remove(table, key); }

  Low<FeatureHashTable> table;
  uint32_t safe = false;  // It may be pickled.
};

// A chunk constant, or an extension that says it is one.
bool qx_isChunk(TermWord word);

// "UnknownConst" for the kinds that have none.
const char* qx_constPrintName(const ConstObject* constant);

// The atom that names the type of a dereferenced term.
TermWord qx_termType(TermWord word);

// Diagnostics: whether a word that should point into the heap does.
bool qx_isHeapTerm(TermWord word);
bool qx_areHeapTerms(std::span<const TermWord> words);
