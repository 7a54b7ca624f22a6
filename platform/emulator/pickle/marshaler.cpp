/*
 * Writes a term as a stream of tagged nodes, walking it with the explicit stack pending_ instead
 * of recursion. begin writes the head of a node and pushes its parts; finish resumes the topmost
 * entry until the stack is back at its starting depth. As the last entry pushed is written first,
 * the order of the pushes decides the order in the output. Nodes that can be shared get an index
 * in nodes_, and a later meeting writes only that index. Distribution hooks receive just the
 * stream and reach the active writer through innermost.
 */
#include "pickle/marshaler.h"

#include <utility>

#include "machine/distribution_hooks.h"
#include "pickle/global_names.h"
#include "support/config.h"
#include "terms/extension.h"
#include "terms/set_value_ops.h"

namespace {

Marshaler* innermost = nullptr;

// The order of the tests matters: a name that is both unique and copyable is written as
// UniqueName.
MarshalTag tagOfLiteral(const Literal* literal) {
  if (!literal->isName()) return MarshalTag::Atom;
  if (literal->has(LiteralFlag::Unique)) return MarshalTag::UniqueName;
  return literal->has(LiteralFlag::Copyable) ? MarshalTag::CopyableName : MarshalTag::Name;
}

// The tag of an entity that stays where it is and travels as a reference.
std::optional<MarshalTag> tagOfEntity(ConstObject* constant) {
  // Tested before the minimal setting, so ports still travel as references when that setting rules
  // out the other entities.
  if (constant->is(ConstKind::Port)) return MarshalTag::Port;
  if (config.kelmirMinimal) return std::nullopt;
  switch (constant->kind()) {
    case ConstKind::Cell: return MarshalTag::Cell;
    case ConstKind::Lock: return MarshalTag::Lock;
    case ConstKind::Resource: return MarshalTag::ResourceT;
    case ConstKind::Object:
      if (static_cast<ObjectRecord*>(constant)->objectClass->has(ClassFlag::Sited)) return std::nullopt;
      return MarshalTag::Object;
    default: return std::nullopt;
  }
}

}  // namespace

// The live marshalers form a stack linked through outer_, so they must be destroyed in the reverse
// order of their making. current() needs at least one of them alive.
Marshaler::Marshaler(MarshalStream& stream) : stream_(stream), outer_(std::exchange(innermost, this)) {}

Marshaler::~Marshaler() { innermost = outer_; }

Marshaler& Marshaler::current() { return *innermost; }

void Marshaler::defineSharedNode(uint32_t node) {
  writeNumber(nodes_.define(node), stream_, TextItem::RefDefinition);
}

bool Marshaler::writeSharedRef(uint32_t node) {
  const uint32_t index = nodes_.find(node);
  if (index == SharedNodeTable::Absent) return false;
  writeTag(stream_, MarshalTag::Ref);
  writeNumber(index, stream_, TextItem::RefUse);
  return true;
}

// Finishes only what it pushed itself. Called in the middle of a walk with 3 entries pending, it
// returns when 3 are left, with the whole term written.
void Marshaler::writeTerm(TermWord term) {
  const size_t depth = pending_.size();
  begin(term);
  finish(depth);
}

void Marshaler::writeClass(ClassRecord* cls) {
  const size_t depth = pending_.size();
  beginClass(cls);
  finish(depth);
}

void Marshaler::handleNogood(TermWord term, bool definitionFollows) {
  if (!config.kelmirMinimal && stream_.allowsVariables()) {
    distributionHooks.marshalSPP(term, &stream_,
                                 definitionFollows ? MarshalTag::ResourceT : MarshalTag::ResourceN);
  } else {
    // The walk goes on after a nogood, with a placeholder name in its position, so one pass can
    // collect several of them.
    stream_.nogoods = qx_makePair(term, stream_.nogoods);
    writeLiteral(names::nonExportable);
  }
}

// The walk. Whatever is pushed may move the entry that is being resumed, so each step is done with its entry
// before it begins a term.

void Marshaler::finish(size_t depth) {
  while (pending_.size() > depth) std::visit([this](auto& part) { resume(part); }, pending_.back());
}

// The last field is written after its entry is gone, so a long list needs no stack.
void Marshaler::resume(Fields& fields) {
  const TermWord field = qx_fieldTerm(fields.next++);
  // In a list, the tail is the second field of its pair, so the entry of the next pair takes the
  // place of this one. In text mode each pair still leaves a ClosingComment behind.
  if (fields.next == fields.end) pending_.pop_back();
  begin(field);
}

void Marshaler::resume(Entries& entries) {
  while (entries.next != entries.end && !entries.next->value) ++entries.next;
  if (entries.next == entries.end) return pending_.pop_back();
  // Copied out of the table entry, because beginning the key may push and so move `entries`.
  const FeatureHashTable::Slot entry = *entries.next++;
  begin(entry.key);
  begin(entry.value);
}

// Takes the writer by value, since its entry is popped before it runs. It goes back on the stack
// before the term begins, so that the parts of the term lie above it and are written before the
// code resumes.
void Marshaler::resume(CodeWriter code) {
  pending_.pop_back();
  if (const TermWord term = code.advance(*this)) {
    pending_.push_back(code);
    begin(term);
  }
}

void Marshaler::resume(ClosingComment& /*comment*/) {
  pending_.pop_back();
  writeComment(stream_, ")");
}

// Must be called before the parts of the node are pushed; otherwise the bracket would close ahead
// of them.
void Marshaler::closeLater() {
  if (stream_.textMode) pending_.push_back(ClosingComment{});
}

// An empty span must not be pushed, since resume reads a field before it compares with the end.
// The entry holds raw pointers, so the fields have to stay in place until the walk has passed
// them.
void Marshaler::beginFields(std::span<const TermWord> fields) {
  if (!fields.empty()) pending_.push_back(Fields{fields.data(), fields.data() + fields.size()});
}

// The nodes.

void Marshaler::begin(TermWord term) {
  term = qx_follow(term);
  switch (qx_tagOf(term)) {
    case TagRef: return beginVariable(term);
    case TagPair:
    case TagRecord: return beginRecord(term);
    case TagLiteral: return writeLiteral(term);
    case TagConst: return beginConst(term);
    case TagExtension: return writeExtension(term);
    case TagFSetValue: return beginSetValue(term);
    case TagSmallInt:
      writeTag(stream_, MarshalTag::SmallInt);
      return writeNumber(qx_smallIntValue(term), stream_);
    case TagFloat: writeTag(stream_, MarshalTag::Float); return writeFloat(qx_floatValue(term), stream_);
    default: return handleNogood(term);
  }
}

// The index is given before any part is written. A cyclic term such as X=f(X) therefore finds
// itself in nodes_ when its field is reached, and the walk ends.
void Marshaler::writeNodeHead(MarshalTag tag, TermWord node) {
  writeTag(stream_, tag);
  defineSharedNode(node);
}

void Marshaler::writeGlobalHead(MarshalTag tag, ConstObject* constant) {
  writeNodeHead(tag, constant->term());
  writeGName(constGName(constant, stream_), stream_);
}

void Marshaler::beginVariable(TermWord variable) {
  if (!stream_.noteVariable(variable)) return;
  TermWord* cell = qx_refCell(variable);
  // When the hook reports true, the variable is looked at afresh, since begin follows it to
  // whatever it now stands for.
  if (distributionHooks.triggerVariable(cell)) return begin(variable);
  if (!distributionHooks.marshalVariable(cell, &stream_)) handleNogood(variable);
}

void Marshaler::beginRecord(TermWord term) {
  writeComment(stream_, "(");
  if (writeSharedRef(term)) return;
  const RecordView record(term);
  if (qx_isPair(term)) {
    writeNodeHead(MarshalTag::List, term);
  } else if (record.arity().isTuple()) {
    writeNodeHead(MarshalTag::Tuple, term);
    // The tuple f(a b) comes out as the tag, its index, 2, the literal f, and then a and b from
    // the pending fields.
    writeNumber(record.width(), stream_);
    writeLiteral(record.label());
  } else {
    writeNodeHead(MarshalTag::Record, term);
    // Written out in full here, not left pending, because the features must stand before the
    // label.
    writeTerm(record.arity().featureList());
    writeLiteral(record.label());
  }
  closeLater();
  beginFields(record.fields());
}

void Marshaler::writeLiteral(TermWord literal) {
  if (writeSharedRef(literal)) return;
  const MarshalTag tag = tagOfLiteral(qx_literal(literal));
  writeNodeHead(tag, literal);
  writeString(qx_literalPrintName(literal), stream_);
  // Unique and copyable names travel by print name alone; only a plain name needs a global name to
  // keep its identity.
  if (tag == MarshalTag::Name && stream_.globalizes()) writeGName(globalizeName(literal), stream_);
}

// One that cannot write itself leaves its kind behind. No reader is registered for such a kind, so the other
// side takes the term that follows.
void Marshaler::writeExtension(TermWord term) {
  QX_Extension* object = qx_extension(term);
  writeTag(stream_, MarshalTag::Extension);
  writeNumber(object->kindId(), stream_);
  if (!object->marshal(&stream_)) handleNogood(term);
}

void Marshaler::beginSetValue(TermWord set) {
  if (config.kelmirMinimal) return handleNogood(set);
  writeTag(stream_, MarshalTag::FSetValue);
  begin(setValueOps.toTerm(set));
}

void Marshaler::beginConst(TermWord term) {
  if (writeSharedRef(term) || !stream_.noteVariable(term)) return;
  writeComment(stream_, "(");
  closeLater();
  if (beginCopy(qx_constObject(term)) || writeEntity(qx_constObject(term))) return;
  // The node gets an index even though it could not be copied, so meeting it again gives a
  // reference and does not report it twice.
  handleNogood(term, true);
  defineSharedNode(term);
}

// False, with nothing written, unless the constant travels as a copy.
bool Marshaler::beginCopy(ConstObject* constant) {
  const TermWord term = constant->term();
  if (qx_isBigInt(term)) {
    writeTag(stream_, MarshalTag::BigInt);
    writeString(qx_numberText(term), stream_);
  } else if (auto* procedure = qx_as<ProcedureConst>(term)) {
    return beginProcedure(procedure);
  } else if (auto* builtin = qx_as<BuiltinConst>(term); builtin && !builtin->sited) {
    writeNodeHead(MarshalTag::Builtin, term);
    writeString(qx_literalPrintName(builtin->name), stream_);
  } else if (auto* chunk = qx_as<ChunkConst>(term)) {
    writeGlobalHead(MarshalTag::Chunk, chunk);
    beginFields({&chunk->record, 1});
  } else if (auto* dictionary = qx_as<DictionaryConst>(term); dictionary && dictionary->safe) {
    beginDictionary(dictionary);
  } else if (auto* cls = qx_as<ClassRecord>(term); cls && !cls->has(ClassFlag::Sited)) {
    beginClass(cls);
  } else {
    return false;
  }
  return true;
}

bool Marshaler::beginProcedure(ProcedureConst* procedure) {
  ProcedureEntry* entry = procedure->entry;
  if (entry->sited || !CodeWriter::canWrite(entry)) return false;
  writeGlobalHead(MarshalTag::Proc, procedure);
  writeLiteral(entry->name);
  writeNumber(entry->arity, stream_);
  writeNumber(entry->gCount, stream_);
  writeNumber(entry->maxX, stream_);
  // Pushed beneath the G registers, so these are written first and the code after them. The
  // closing comment from beginConst lies lowest and comes last.
  pending_.push_back(CodeWriter(entry));
  beginFields(procedure->gRegisters());
  return true;
}

void Marshaler::beginDictionary(DictionaryConst* dictionary) {
  writeNodeHead(MarshalTag::Dict, dictionary->term());
  // The count must equal the number of slots with a value, since resume passes over the empty ones
  // without writing anything.
  writeNumber(dictionary->table->count(), stream_);
  const std::span slots = dictionary->table->slots();
  pending_.push_back(Entries{slots.data(), slots.data() + slots.size()});
}

void Marshaler::beginClass(ClassRecord* cls) {
  writeGlobalHead(MarshalTag::Class, cls);
  writeNumber(cls->flags, stream_);
  // A class without a description writes nil, so that exactly one term follows the flags.
  beginFields({cls->description ? &cls->description : &atoms::nil, 1});
}

// False, with nothing written, unless the constant travels as a reference.
bool Marshaler::writeEntity(ConstObject* constant) {
  const std::optional<MarshalTag> tag = tagOfEntity(constant);
  // On a stream that does not globalize, an entity counts as handled though nothing is written.
  // Without a tag the result is false and the caller treats the constant as a nogood.
  if (!tag || !stream_.globalizes()) return tag.has_value();
  if (tag == MarshalTag::Object) {
    distributionHooks.marshalObject(static_cast<ObjectRecord*>(constant), &stream_);
  } else if (!distributionHooks.marshalTertiary(static_cast<Tertiary*>(constant), *tag, &stream_)) {
    defineSharedNode(constant->term());
  }
  return true;
}
