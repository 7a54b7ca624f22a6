// The inside of the unmarshaler, which its code reader shares.
//
// A node is allocated as soon as its head is read, and its parts are filled in later from a stack, so that a
// part may refer back to the node and no input is deep enough to exhaust the C stack. Until then its fields
// hold a harmless small integer. Whatever answers a term answers nil once the stream is malformed.
#pragma once

#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

#include "os/large_vector.h"
#include "terms/global_name.h"
#include "terms/marshal_stream.h"
#include "terms/object.h"

class CodeReader;
struct CallCache;

class TermReader {
 public:
  explicit TermReader(MarshalStream& stream);
  ~TermReader();

  TermWord readTerm();

  // Checks what could be checked only once everything was read. If the stream is malformed, withdraws all
  // that the reader has entered anywhere.
  bool conclude();

  // Reads the head of a term and leaves its parts pending.
  TermWord begin();

  // A term without parts, or a reference, that must pass the test.
  TermWord readLeaf(bool (*isAllowed)(TermWord));

  // A whole proper list, whose elements must pass the test.
  TermWord readFlatList(bool (*isElement)(TermWord));

  ArityWord readFeatureList() { return readShape().arity; }

  // The index of a definition.
  uint32_t readIndex();

  // Predicate references share the indices of terms.
  void defineCallCache(uint32_t index, CallCache* cache);
  CallCache* callCacheAt(uint32_t index);

  // Checks that the input can pay for an allocation of `count` things that take at least one byte each. No
  // byte pays twice, so memory stays in proportion to the input.
  bool claim(uint32_t count);

  // Makes the stream malformed unless the condition holds. False when it is malformed, now or from before.
  bool require(bool condition) {
    if (!condition) stream_.setMalformed();
    return !stream_.isMalformed();
  }

  MarshalStream& stream() const { return stream_; }

 private:
  // A feature list as it was read. Names sort differently in each process, so it need not be in our order.
  struct Shape {
    ArityWord arity = ArityWord::tuple(0);
    std::vector<uint32_t> fieldOrder;  // Empty when it is in our order.
  };

  // The parts that are still to be read.
  struct Fields {
    TermWord* fields;       // Null to drop them.
    const uint32_t* order;  // Null for one after the other.
    uint32_t next;
    uint32_t count;
  };
  struct Entries {
    DictionaryConst* dictionary;
    uint32_t left;
  };
  using Pending = std::variant<Fields, Entries, CodeReader*>;

  void finish(size_t depth);
  void resume(Fields& fields);
  void resume(Entries& entries);
  void resume(CodeReader* code);
  void expectFields(std::span<TermWord> fields, const uint32_t* order = nullptr);
  void skipFields(uint32_t count);

  TermWord define(uint32_t index, TermWord term);
  TermWord malformed();

  TermWord leaf(MarshalTag tag);
  TermWord beginCompound(MarshalTag tag);
  TermWord readLiteral(MarshalTag tag);
  TermWord readName(const char* printName);
  TermWord readBigInt();
  TermWord readBuiltin();
  TermWord readReference(MarshalTag tag);
  TermWord readFlatTerm();
  TermWord readSetValue();
  TermWord readEntity(MarshalTag tag);
  const Shape& readShape();
  TermWord beginPair();
  TermWord beginTuple();
  TermWord beginRecord();
  TermWord beginFields(uint32_t index, const Shape& shape);
  TermWord beginDictionary();
  TermWord beginChunk();
  TermWord beginClass();
  TermWord beginProcedure();
  GName* readGlobalName(TermWord& known, ConstKind kind);
  void enter(GName* name, TermWord value);

  MarshalStream& stream_;
  size_t indexLimit_;
  size_t unclaimed_;
  uint32_t nextIndex_ = 0;
  bool flat_ = false;  // Inside a term that is needed whole, where only lists and tuples have parts.
  LargeVector<TermWord> nodes_;  // By index; 0 for what is no term.
  std::unordered_map<uint32_t, CallCache*> callCaches_;
  std::vector<Pending> pending_;
  std::unordered_map<TermWord, Shape> shapes_;
  std::vector<GName*> entered_;
  std::vector<std::unique_ptr<CodeReader>> codeBlocks_;
};
