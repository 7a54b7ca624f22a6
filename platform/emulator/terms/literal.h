// Atoms and names. Both compare by identity: atoms are interned by their text, and names are made unique.
// Only plain names live on the heap; the other literals never move. Atoms, unique names and the names that a
// global name stands for are never freed. The names that every load or copy of code makes afresh are
// reclaimable: the collector marks those that it reaches, and frees the others.
#pragma once

#include <string_view>

#include "support/flags.h"
#include "terms/tagged.h"

struct GName;

enum class LiteralFlag : uint32_t {
  Name = 0x02,
  Named = 0x04,
  HasGName = 0x08,
  Unique = 0x10,    // Interned by its print name, as true, false and unit are.
  Copyable = 0x20,  // Replaced by a fresh name when the code that holds it is copied.
  Reclaimable = 0x40,
  Reached = 0x80,  // By the collection that is running, for a reclaimable name.
};

struct Literal : Flags<LiteralFlag> {
  bool isName() const { return has(LiteralFlag::Name); }
  bool isPlainName() const { return isName() && !has(LiteralFlag::Named); }
  // Whether the collector must see the words that hold it, to move it or to know that it is alive.
  bool isCollected() const { return isPlainName() || has(LiteralFlag::Reclaimable); }
  TermWord term() const { return qx_makeTagged(this, TagLiteral); }
};

struct Atom : Literal {
  Low<const char> printName;
};

struct Name : Literal {
  GName* globalName() const { return has(LiteralFlag::HasGName) ? fromWord<GName>(home) : nullptr; }

  // Null for a name that belongs to the top level by being global or named.
  Board* homeBoard() const { return has(LiteralFlag::HasGName) ? nullptr : fromWord<Board>(home); }

  uint32_t home;  // The board, the global name, or the collector's forwarding mark.
  uint32_t serial;
};

struct NamedName : Name {
  Low<const char> printName;
  uint32_t copyCount;  // Orders the copies of one name, which share its serial.
};

inline Literal* qx_literal(TermWord word) { return qx_untag<Literal>(word, TagLiteral); }
inline Name* qx_name(TermWord word) { return qx_untag<Name>(word, TagLiteral); }
inline bool qx_isAtom(TermWord word) { return qx_isLiteral(word) && !qx_literal(word)->isName(); }
inline bool qx_isName(TermWord word) { return qx_isLiteral(word) && qx_literal(word)->isName(); }

// The empty text for a plain name.
inline const char* qx_literalPrintName(TermWord word) {
  const Literal* literal = qx_literal(word);
  if (!literal->isName()) return static_cast<const Atom*>(literal)->printName;
  return literal->isPlainName() ? "" : static_cast<const NamedName*>(literal)->printName.get();
}

// It does not change when a name moves.
inline uint32_t qx_literalHash(TermWord word) {
  return qx_literal(word)->isName() ? qx_name(word)->serial : toWord(qx_literal(word)) >> 3;
}

// A print name ends at its first zero byte.
TermWord qx_atomFromString(const char* printName);
TermWord qx_atomFromString(std::string_view printName);
TermWord qx_uniqueNameFromString(const char* printName);

TermWord qx_makeName(Board* home);
TermWord qx_makeNamedName(const char* printName);
// Reclaimable.
TermWord qx_makeCopyableName(const char* printName);

// A fresh name that prints like the original and has its place in the feature order. Reclaimable.
TermWord qx_copyName(TermWord name);

void qx_nameSetGName(TermWord name, GName* globalName);

// After a collection has copied all that it reaches: frees the reclaimable names that it has not marked. A
// name that has meanwhile been given a global name is kept for good, as the global-name table keeps it.
void qx_sweepNames();
size_t qx_reclaimableNameCount();
// They lie outside the heap, but a program that makes them as fast as it makes anything else must not wait
// for the heap to fill before they are freed: the collector counts them as in use.
size_t qx_reclaimableNameBytes();

size_t qx_atomTableMemory();
size_t qx_nameTableMemory();
