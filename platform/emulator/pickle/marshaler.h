// The writer: turns values into the marshal format. What it cannot write goes to the stream's nogoods, or to
// its own list of resources, and the caller decides what follows; it never raises.
//
// Within one Marshaler every node is written once and referred to by index afterwards. Marshalers may nest,
// as when a hook sends a message of its own, provided that each has its own stream.
#pragma once

#include <variant>
#include <vector>

#include "pickle/code_writer.h"
#include "pickle/shared_node_table.h"
#include "terms/marshal_stream.h"
#include "terms/object.h"

class Marshaler {
 public:
  explicit Marshaler(MarshalStream& stream);
  ~Marshaler();
  Marshaler(const Marshaler&) = delete;
  Marshaler& operator=(const Marshaler&) = delete;

  void writeTerm(TermWord term);
  void writeRecordOrNil(TermWord record) { writeTerm(record ? record : atoms::nil); }
  void writeClass(ClassRecord* cls);  // In full, even when it is sited or was written before.

  // Gives the node the next index and writes that.
  void defineSharedNode(uint32_t node);

  // Writes a reference, if the node has an index.
  bool writeSharedRef(uint32_t node);

  // Writes something in the place of a value that cannot be copied.
  void handleNogood(TermWord term, bool definitionFollows = false);

  MarshalStream& stream() const { return stream_; }

  // The innermost one.
  static Marshaler& current();

 private:
  // The parts of nodes that are still to be written. The walk never recurses, since depth is the program's
  // choice.
  struct Fields {
    const TermWord* next;
    const TermWord* end;
  };
  struct Entries {
    const FeatureHashTable::Slot* next;
    const FeatureHashTable::Slot* end;
  };
  struct ClosingComment {};
  using Pending = std::variant<Fields, Entries, CodeWriter, ClosingComment>;

  void finish(size_t depth);
  void resume(Fields& fields);
  void resume(Entries& entries);
  void resume(CodeWriter code);
  void resume(ClosingComment& comment);

  // Each writes the head of a node and leaves its parts pending.
  void begin(TermWord term);
  void beginFields(std::span<const TermWord> fields);
  void beginVariable(TermWord variable);
  void beginRecord(TermWord record);
  void beginConst(TermWord term);
  bool beginCopy(ConstObject* constant);
  bool beginProcedure(ProcedureConst* procedure);
  void beginClass(ClassRecord* cls);
  void beginDictionary(DictionaryConst* dictionary);
  void beginSetValue(TermWord set);
  void writeLiteral(TermWord literal);
  void writeExtension(TermWord term);
  bool writeEntity(ConstObject* constant);
  void writeNodeHead(MarshalTag tag, TermWord node);
  void writeGlobalHead(MarshalTag tag, ConstObject* constant);
  void closeLater();

  MarshalStream& stream_;
  SharedNodeTable nodes_;
  std::vector<Pending> pending_;
  Marshaler* outer_;
};

// For the distribution hooks, which are given the stream alone.
inline void defineSharedNode(TermWord node) { Marshaler::current().defineSharedNode(node); }

inline void writeRootTerm(TermWord term, MarshalStream& stream) { Marshaler(stream).writeTerm(term); }
