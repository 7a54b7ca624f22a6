// The records that operands point to, besides procedure entries and match tables. They come from the
// non-moving allocator and, but for a GenCallInfo, are never freed.
#pragma once

#include <span>

#include "terms/procedure.h"

class MatchTable;

// The registers of the defining procedure that become the G registers of a closure.
struct GRegisterList {
  enum class Kind : uint32_t { X, Y, G };
  struct Entry {
    uint32_t index;
    Kind kind;
  };

  static GRegisterList* make(std::span<const Entry> entries);
  std::span<Entry> entries() { return {reinterpret_cast<Entry*>(this + 1), count}; }

  uint32_t count;
};

// The X registers, as plain indices, that hold the arguments of a builtin.
struct ArgLocations {
  static ArgLocations* make(std::span<const int> inputs, std::span<const int> outputs);

  int* indices() { return reinterpret_cast<int*>(this + 1); }
  std::span<int> inputs() { return {indices(), inCount}; }
  std::span<int> outputs() { return {indices() + inCount, outCount}; }

  uint32_t inCount;
  uint32_t outCount;
};

// A known callee. It is empty until the procedure's definition has run.
struct CallCache {
  // Enters the new cache into the list of all caches.
  static CallCache* make(bool copyable = false);
  static CallCache* make(ProcedureConst* procedure);

  void bind(ProcedureConst* callee);
  void clear();

  Low<ProcedureConst> procedure;
  Low<CodeWord> code;
  Low<MatchTable> firstArgumentTable;  // When the body starts by matching X0.
  Low<CodeWord> pairCode;              // Where that match takes a pair.
  uint32_t arity;
  Low<CallCache> next;
  bool marked;    // Reached in this collection.
  bool copyable;  // Replaced by a fresh cache when the code that holds it is copied.
};

inline CallCache* callCacheList;

// The two words in which the engine remembers the method of the last class that it met.
struct MethodCache {
  uint32_t cls;
  uint32_t method;
};

struct MethodInfo {
  // The cache is entered in the area's references, and the label becomes a root.
  static MethodInfo* make(CodeArea* area, TermWord label, ArityWord arity);

  TermWord label;
  ArityWord arity;
  MethodCache cache;
};

// A call through a G register that turns into a faster instruction when it first runs.
struct GenCallInfo {
  // The label is a root until the record is disposed of.
  static GenCallInfo* make(uint32_t gIndex, bool isMethod, bool isTail, TermWord label, ArityWord arity);
  void dispose();

  uint32_t gIndex;
  bool isMethod;
  bool isTail;
  TermWord label;
  ArityWord arity;
};
