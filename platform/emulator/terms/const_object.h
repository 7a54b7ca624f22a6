// Constants: the values with an identity or a state of their own, and big integers. They have no vtable;
// the header word tells the kind.
#pragma once

#include "terms/tagged.h"

struct GName;

enum class ConstKind : uint32_t {
  BigInt,
  ForeignPointer,
  Procedure,
  Builtin,
  Cell,
  Space,
  Resource,
  // From here on they count as chunks.
  Object,
  Port,
  Chunk,
  Array,
  Dictionary,
  Lock,
  Class,
};

struct ConstObject {
  explicit ConstObject(ConstKind kind) : header(headerOf(kind)) {}

  static constexpr uint32_t headerOf(ConstKind kind) { return static_cast<uint32_t>(kind) << 1; }

  ConstKind kind() const { return ConstKind(header >> 1); }
  bool is(ConstKind wanted) const { return header == headerOf(wanted); }
  bool isChunk() const { return kind() >= ConstKind::Object; }
  TermWord term() const { return qx_makeTagged(this, TagConst); }

  uint32_t header;  // Bit 0 is left for the collector's forwarding mark.
};

inline ConstObject* qx_constObject(TermWord word) { return qx_untag<ConstObject>(word, TagConst); }
inline bool qx_isConst(TermWord word, ConstKind kind) {
  return qx_isConst(word) && qx_constObject(word)->is(kind);
}

// The constant of this type that a dereferenced word stands for, or null when it is anything else.
template <class T>
T* qx_as(TermWord word) {
  return qx_isConst(word, T::Kind) ? static_cast<T*>(qx_constObject(word)) : nullptr;
}

// A constant that belongs to a space, until it becomes known to other sites and so to the top level.
struct SituatedConst : ConstObject {
  static constexpr uint32_t GlobalBit = 1;
  static constexpr uint32_t StateBits = 3;

  SituatedConst(ConstKind kind, Board* board) : ConstObject(kind), home(toWord(board)) {}

  bool hasBoard() const { return (home & StateBits) == 0; }
  bool isGlobal() const { return (home & GlobalBit) != 0; }

  // The board may have been merged since; see qx_homeBoard.
  Board* board() const { return hasBoard() ? fromWord<Board>(home) : nullptr; }
  void setBoard(Board* board) {
    if (hasBoard()) home = toWord(board);
  }

  // Only procedures, chunks and classes keep a global name here.
  GName* globalName() const { return isGlobal() ? fromWord<GName>(home - GlobalBit) : nullptr; }
  void setGlobalName(GName* name) { home = toWord(name) | GlobalBit; }

  uint32_t home;
};

enum class TertiaryState : uint32_t { Local, Manager, Proxy, Frame };

// What the distribution layer hangs on an entity whose failure is watched.
struct WatchInfo;

// A cell, port, lock, object or resource: an entity that the distribution layer can take over. The home
// word of one that is not local holds its index in the owner or the borrow table.
struct Tertiary : SituatedConst {
  using SituatedConst::SituatedConst;

  TertiaryState state() const { return TertiaryState(home & StateBits); }
  uint32_t tableIndex() const { return home >> 2; }
  void setDistributed(TertiaryState state, uint32_t index) {
    home = index << 2 | static_cast<uint32_t>(state);
  }
  void setLocal(Board* board) { home = toWord(board); }

  Low<WatchInfo> watchers = nullptr;
};
