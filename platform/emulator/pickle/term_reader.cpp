/*
 * Rebuilds terms from a marshal stream with a stack of its own instead of deep recursion. `begin`
 * reads a tag, creates the node and pushes an entry for the parts still to come; `finish` resumes
 * the top entry until the stack is back at its earlier depth. Nodes are filed under their index
 * before their parts are read, so references can form cycles. A flaw marks the stream malformed,
 * which stops the walk. `conclude` comes last: it commits the code, or takes back the global names
 * that were entered.
 */
#include "pickle/term_reader.h"

#include <algorithm>

#include "builtins/registry.h"
#include "machine/distribution_hooks.h"
#include "pickle/code_format.h"
#include "pickle/code_reader.h"
#include "pickle/global_names.h"
#include "pickle/unmarshaler.h"
#include "support/config.h"
#include "support/diagnostics.h"
#include "terms/extension.h"
#include "terms/list.h"
#include "terms/set_value_ops.h"

namespace {

// A proper term, so an unfilled field never holds a stray word, and not a record, so `complete`
// refuses a chunk that still has it.
constexpr TermWord Unread = qx_makeSmallInt(0);

// In a definition, this stands for the next index that such definitions have not used.
constexpr uint32_t NextFreeIndex = ~0u;

// Writers number their nodes from 0, so an index stays below the length of the input. This much is allowed on
// top, for pickles that are made by hand.
constexpr size_t SpareIndices = 1000;

// Accepts a single element or a pair of ends: 5 and 3#7 pass, a negative number does not.
bool isSetElement(TermWord word) {
  // The largest small integer is no element.
  const auto isMember = [](TermWord end) {
    return qx_isSmallInt(end) && qx_smallIntValue(end) >= 0 && qx_smallIntValue(end) < SmallIntMax;
  };
  if (!qx_isTuple(word, atoms::hash, 2)) return isMember(word);
  return std::ranges::all_of(RecordView(word).fields(), isMember);
}

// Whether a value that came with a new global name is of use, now that all its parts are there.
bool complete(TermWord value) {
  // A chunk or class is created before its record is read, and that part may turn out to be any
  // term, so its kind can be checked only at the end.
  if (const auto* chunk = qx_as<ChunkConst>(value)) return qx_isRecord(chunk->record);
  if (auto* cls = qx_as<ClassRecord>(value))
    return qx_isRecord(cls->description) && cls->describe(cls->description);
  return true;
}

// An arity may hold on to a name for good, so the value must not be left pointing to the record.
void withdraw(GName* name) {
  if (qx_isLiteral(name->value)) {
    Name* literal = qx_name(name->value);
    literal->clear(LiteralFlag::HasGName);
    literal->home = literal->isPlainName() ? toWord(qx_currentBoard()) : 0;
  } else {
    static_cast<SituatedConst*>(qx_constObject(name->value))->home = toWord(qx_currentBoard());
  }
  // The table lets go of the record before it is freed, so that no lookup can meet a dead one.
  gnameRemove(name);
  gnameDelete(name);
}

}  // namespace

// One reader serves all the terms, so a later one can refer to nodes of an earlier one. When the
// answer is false, some terms may already be filled in, so the caller must go by the answer and
// not by the terms.
bool readRootTerms(MarshalStream& stream, std::span<TermWord> terms) {
  TermReader reader(stream);
  for (TermWord& term : terms) term = reader.readTerm();
  return reader.conclude();
}

// Both bounds come from the input still unread. With 200 bytes left, indices up to 1199 are
// accepted, and all nodes together may claim 200 parts, since a part takes at least its tag.
TermReader::TermReader(MarshalStream& stream)
    : stream_(stream), indexLimit_(stream.bytesLeft() + SpareIndices), unclaimed_(stream.bytesLeft()) {}

TermReader::~TermReader() = default;

TermWord TermReader::readTerm() {
  // The depth limits the walk to this term's own parts, so a term can be read while entries of an
  // outer walk are waiting.
  const size_t depth = pending_.size();
  const TermWord term = begin();
  finish(depth);
  return stream_.isMalformed() ? atoms::nil : term;
}

bool TermReader::conclude() {
  // Code is committed only when the stream is sound and every entered value is complete. Otherwise
  // the names are withdrawn, so that a later pickle does not find a half-built value under one of
  // them.
  if (!stream_.isMalformed() && require(std::ranges::all_of(entered_, complete, &GName::value))) {
    for (const auto& code : codeBlocks_) code->commit();
    return true;
  }
  std::ranges::for_each(entered_, withdraw);
  return false;
}

// The running total stops nested nodes from each claiming the same bytes. With 1000 unclaimed, a
// tuple of width 900 leaves 100, so a tuple of width 890 inside it is refused before it is
// allocated.
bool TermReader::claim(uint32_t count) {
  if (!stream_.expect(count) || !require(count <= unclaimed_)) return false;
  unclaimed_ -= count;
  return true;
}

TermWord TermReader::malformed() {
  stream_.setMalformed();
  return atoms::nil;
}

// The walk. Whatever is pushed may move the entry that is being resumed, so each step is done with its entry
// before it begins a term.

void TermReader::finish(size_t depth) {
  while (pending_.size() > depth && !stream_.isMalformed()) {
    std::visit([this](auto& part) { resume(part); }, pending_.back());
  }
}

void TermReader::resume(Fields& fields) {
  const uint32_t index = fields.order ? fields.order[fields.next] : fields.next;
  TermWord* field = fields.fields ? fields.fields + index : nullptr;
  // The entry leaves before its last part begins. The tail of a pair is its last part, so a long
  // list does not deepen the stack: the next pair's entry takes the place of this one.
  if (++fields.next == fields.count) pending_.pop_back();
  const TermWord term = begin();
  if (field) *field = term;
}

void TermReader::resume(Entries& entries) {
  DictionaryConst* dictionary = entries.dictionary;
  if (--entries.left == 0) pending_.pop_back();
  // A key must be whole when it is put into the table, so it has to be a leaf. The value may be a
  // node whose parts come later.
  const TermWord key = readLeaf(qx_isFeature);
  dictionary->put(key, begin());
}

void TermReader::resume(CodeReader* code) {
  // The pop follows the call, so `advance` must not leave entries of its own on the stack when it
  // answers false; the pop would take one of those instead.
  if (!code->advance()) pending_.pop_back();
}

void TermReader::expectFields(std::span<TermWord> fields, const uint32_t* order) {
  std::ranges::fill(fields, Unread);
  // An empty span must not be pushed: `resume` would read a part, step `next` to 1 and never meet
  // a count of 0.
  if (!fields.empty())
    pending_.push_back(Fields{fields.data(), order, 0, static_cast<uint32_t>(fields.size())});
}

void TermReader::skipFields(uint32_t count) {
  if (count > 0) pending_.push_back(Fields{nullptr, nullptr, 0, count});
}

// Shared nodes.

uint32_t TermReader::readIndex() {
  const uint32_t index = readNumber(stream_);
  return index == NextFreeIndex ? nextIndex_++ : index;
}

TermWord TermReader::define(uint32_t index, TermWord term) {
  constexpr size_t Stretch = 64;
  if (!require(index < indexLimit_)) return term;
  // The vector grows past the index to save resizing: index 100 makes it 164 long. The slots in
  // between hold 0 until they are defined, and `readReference` refuses those.
  if (index >= nodes_.size()) nodes_.resize(index + Stretch);
  return nodes_[index] = term;
}

void TermReader::defineCallCache(uint32_t index, CallCache* cache) {
  // The 0 makes an ordinary reference to this index fail; the cache can be reached through
  // `callCacheAt` alone.
  define(index, 0);
  callCaches_[index] = cache;
}

CallCache* TermReader::callCacheAt(uint32_t index) {
  const auto found = callCaches_.find(index);
  return require(found != callCaches_.end()) ? found->second : nullptr;
}

TermWord TermReader::readReference(MarshalTag tag) {
  const uint32_t index = readNumber(stream_);
  // The debug form carries a second number, which is read and dropped to keep the stream in step.
  if (tag == MarshalTag::RefDebug) readNumber(stream_);
  return require(index < nodes_.size() && nodes_[index]) ? nodes_[index] : atoms::nil;
}

// Terms without parts.

// 0, with nothing read, for the tag of any other term.
TermWord TermReader::leaf(MarshalTag tag) {
  switch (tag) {
    // Numbers arrive unsigned, and the cast brings back the sign: 0xFFFFFFFF becomes -1.
    case MarshalTag::SmallInt: return qx_intFromLong(static_cast<int32_t>(readNumber(stream_)));
    case MarshalTag::BigInt: return readBigInt();
    case MarshalTag::Float: return qx_makeFloat(readFloat(stream_));
    case MarshalTag::Atom:
    case MarshalTag::Name:
    case MarshalTag::UniqueName:
    case MarshalTag::CopyableName: return readLiteral(tag);
    case MarshalTag::Builtin: return readBuiltin();
    case MarshalTag::Ref:
    case MarshalTag::RefDebug: return readReference(tag);
    default: return 0;
  }
}

TermWord TermReader::readLeaf(bool (*isAllowed)(TermWord)) {
  const TermWord term = leaf(readTag(stream_));
  // `leaf` answers 0 for a tag with parts, so the test for a value comes before `isAllowed` looks
  // at the word.
  return require(qx_isValue(term) && isAllowed(term)) ? term : atoms::nil;
}

TermWord TermReader::readBigInt() {
  const std::string text = readString(stream_);
  const char* end = text.c_str() + text.size();
  // Text that is a float literal to its very end gives a float, even under this tag.
  if (qx_skipFloatLiteral(text.c_str()) == end) return qx_makeFloat(qx_doubleFromText(text.c_str()));
  // The conversion stops at a zero byte, so "12", a zero byte and "34" would pass for 12. Such
  // text is refused instead.
  const TermWord integer = text.find('\0') == text.npos ? qx_intFromText(text.c_str()) : 0;
  return integer ? integer : malformed();
}

TermWord TermReader::readLiteral(MarshalTag tag) {
  const uint32_t index = readIndex();
  const std::string text = readString(stream_);
  // Checked before the text is used, so that a string that broke off makes no atom or name.
  if (stream_.isMalformed()) return atoms::nil;
  switch (tag) {
    case MarshalTag::Atom: return define(index, qx_atomFromString(text.c_str()));
    case MarshalTag::UniqueName: return define(index, qx_uniqueNameFromString(text.c_str()));
    case MarshalTag::CopyableName: return define(index, qx_makeCopyableName(text.c_str()));
    default: return define(index, readName(text.c_str()));
  }
}

TermWord TermReader::readName(const char* printName) {
  TermWord name = 0;
  GName* globalName = readGName(name, stream_);
  // Without a new record the global name is already known, and `name` holds its value. That can be
  // something other than a name, which is a flaw here.
  if (!globalName) return qx_isName(name) ? name : malformed();
  name = *printName ? qx_makeNamedName(printName) : qx_makeName(qx_currentBoard());
  // `enter` links back only values that are constants, so a name gets its link here.
  qx_nameSetGName(name, globalName);
  enter(globalName, name);
  return name;
}

TermWord TermReader::readBuiltin() {
  const uint32_t index = readIndex();
  const std::string name = readString(stream_);
  if (stream_.isMalformed()) return atoms::nil;
  const BuiltinConst* builtin = builtinByName(qx_atomFromString(name.c_str()));
  // An unknown builtin is no flaw: nil is filed under its index, so the rest still loads and later
  // references resolve.
  if (!builtin) {
    QX_warning("Builtin '%s' not in table.", name.c_str());
  } else if (builtin->sited) {
    QX_warning("Unpickling sited builtin: '%s'", name.c_str());
  }
  return define(index, builtin ? builtin->term() : atoms::nil);
}

// Only another site can speak of entities, so in a pickle these tags are flaws.
TermWord TermReader::readEntity(MarshalTag tag) {
  if (!stream_.allowsVariables() || tag == MarshalTag::Thread) return malformed();
  TermWord entity = 0;
  switch (tag) {
    case MarshalTag::Owner:
    case MarshalTag::OwnerSec: entity = distributionHooks.unmarshalOwner(&stream_, tag); break;
    case MarshalTag::Var:
    case MarshalTag::Future:
    case MarshalTag::RegisteredVar:
    case MarshalTag::RegisteredFuture: entity = distributionHooks.unmarshalVar(&stream_, tag); break;
    default:
      entity = distributionHooks.unmarshalTertiary(&stream_, tag);
      // For these entities the index follows the entity itself; after ResourceN none is read here.
      if (entity && tag != MarshalTag::ResourceN) define(readIndex(), entity);
  }
  return entity ? entity : malformed();
}

// Terms with parts.

TermWord TermReader::begin() {
  MarshalTag tag = readTag(stream_);
  // The writer of an extension that has no reader here put a stand-in after the kind.
  for (; tag == MarshalTag::Extension && !flat_; tag = readTag(stream_)) {
    const int kind = static_cast<int>(readNumber(stream_));
    if (qx_hasExtensionReader(kind)) {
      const TermWord object = qx_extension_unmarshal(kind, &stream_);
      return object ? object : malformed();
    }
    if (config.kelmirMinimal) return malformed();
  }
  if (stream_.isMalformed()) return atoms::nil;
  if (const TermWord term = leaf(tag)) return term;
  if (tag == MarshalTag::List) return beginPair();
  if (tag == MarshalTag::Tuple) return beginTuple();
  return flat_ ? malformed() : beginCompound(tag);
}

TermWord TermReader::beginCompound(MarshalTag tag) {
  using enum MarshalTag;
  switch (tag) {
    case Record: return beginRecord();
    case Dict: return beginDictionary();
    case Chunk: return beginChunk();
    case Class: return beginClass();
    case Proc: return beginProcedure();
    case FSetValue: return readSetValue();
    case Owner:
    case OwnerSec:
    case Port:
    case Cell:
    case Lock:
    case Object:
    case Thread:
    case Space:
    case ResourceT:
    case ResourceN:
    case Var:
    case Future:
    case RegisteredVar:
    case RegisteredFuture: return readEntity(tag);
    case Array: QX_warning("unmarshal array not impl"); return malformed();
    default: QX_error("unmarshal: unexpected tag: %d\n", static_cast<int>(tag)); return malformed();
  }
}

// This nests only once, since nothing in a flat term needs another.
TermWord TermReader::readFlatTerm() {
  // A flat term consists of leaves, pairs and tuples, and is complete on return. Callers can
  // therefore check it at once, which a term from `begin` does not allow.
  flat_ = true;
  const TermWord term = readTerm();
  flat_ = false;
  return term;
}

TermWord TermReader::readFlatList(bool (*isElement)(TermWord)) {
  const TermWord list = readFlatTerm();
  return require(qx_checkList(list, isElement).isProper()) ? list : atoms::nil;
}

TermWord TermReader::readSetValue() {
  const TermWord description = readFlatList(isSetElement);
  const TermWord set = require(setValueOps.fromTerm) ? setValueOps.fromTerm(description) : 0;
  return set ? set : malformed();
}

TermWord TermReader::beginPair() {
  const TermWord pair = qx_makePair(Unread, Unread);
  // Head and tail count as two neighbouring fields. No claim is needed, because the fixed size of
  // a pair is paid for by its own tag and index.
  pending_.push_back(Fields{&qx_pair(pair)->head, nullptr, 0, 2});
  return define(readIndex(), pair);
}

TermWord TermReader::beginTuple() {
  const uint32_t index = readIndex();
  const uint32_t width = readNumber(stream_);
  // The width is tested before an arity is made from it; `beginFields` then claims it against the
  // total.
  return stream_.expect(width) ? beginFields(index, {ArityWord::tuple(width), {}}) : atoms::nil;
}

TermWord TermReader::beginRecord() {
  const uint32_t index = readIndex();
  return beginFields(index, readShape());
}

TermWord TermReader::beginFields(uint32_t index, const Shape& shape) {
  const TermWord label = readLeaf(qx_isLiteral);
  if (!require(shape.arity.width() > 0) || !claim(shape.arity.width())) return atoms::nil;
  const RecordView record = RecordView::make(label, shape.arity);
  // The pending entry keeps a pointer into the shape's `fieldOrder`, so shapes must stay in place
  // and unchanged while further ones are added.
  expectFields(record.fields(), shape.fieldOrder.empty() ? nullptr : shape.fieldOrder.data());
  return define(index, record.term());
}

// Records of one arity share their feature list, so it is checked and looked up once.
const TermReader::Shape& TermReader::readShape() {
  const TermWord list = readFlatTerm();
  // The key is the word of the list, so a record finds the shape by referring to the same list
  // node.
  const auto [entry, isNew] = shapes_.try_emplace(list);
  Shape& shape = entry->second;
  if (!isNew || !require(qx_checkList(list, qx_isFeature).isProper())) return shape;

  const std::vector<TermWord> features = qx_listToVector(list);
  std::vector<TermWord> sorted = features;
  qx_quickSortFeatures(sorted);
  // Sorting drops repeated features, so a shorter result, such as two left of `a b a`, reveals a
  // duplicate.
  if (!require(sorted.size() == features.size())) return shape;
  shape.arity = ArityWord::of(sorted);
  // If the features came as `b a` and sort as `a b`, the order is 1, 0: the first value read goes
  // to field 1. An empty order means that they came sorted.
  if (sorted != features) {
    for (const TermWord feature : features) shape.fieldOrder.push_back(shape.arity.indexOf(feature));
  }
  return shape;
}

TermWord TermReader::beginDictionary() {
  const uint32_t index = readIndex();
  const uint32_t count = readNumber(stream_);
  if (!claim(count)) return atoms::nil;
  auto* dictionary = heapNew<DictionaryConst>(qx_currentBoard(), FeatureHashTable::create(count));
  dictionary->safe = true;
  // An empty dictionary is not pushed, since `resume` counts down before it tests for 0.
  if (count > 0) pending_.push_back(Entries{dictionary, count});
  return define(index, dictionary->term());
}

// Values with a global name. When the name is known, the value that it stands for is taken and the parts are
// read only for the nodes that they define.

GName* TermReader::readGlobalName(TermWord& known, ConstKind kind) {
  GName* name = readGName(known, stream_);
  // A known name may stand for a value of another kind, which the caller would otherwise use as
  // its own.
  if (!name && !qx_isConst(known, kind)) known = malformed();
  return name;
}

void TermReader::enter(GName* name, TermWord value) {
  if (qx_isConst(value)) static_cast<SituatedConst*>(qx_constObject(value))->setGlobalName(name);
  // From here on the name is known, so a further occurrence inside the value's own parts finds the
  // value, unfinished as it is. `entered_` is what `conclude` checks and undoes.
  gnameAdd(name, value);
  entered_.push_back(name);
}

TermWord TermReader::beginChunk() {
  const uint32_t index = readIndex();
  TermWord term = 0;
  if (GName* name = readGlobalName(term, ConstKind::Chunk)) {
    auto* chunk = heapNew<ChunkConst>(nullptr, Unread);
    enter(name, term = chunk->term());
    expectFields({&chunk->record, 1});
  } else {
    skipFields(1);
  }
  return define(index, term);
}

TermWord TermReader::beginClass() {
  const uint32_t index = readIndex();
  TermWord term = 0;
  GName* name = readGlobalName(term, ConstKind::Class);
  // The flags are in the stream for a known class too, so they are read before the cases part.
  const uint32_t flags = readNumber(stream_);
  if (name) {
    auto* cls = heapNew<ClassRecord>(nullptr);
    cls->flags = flags;
    enter(name, term = cls->term());
    expectFields({&cls->description, 1});
  } else {
    skipFields(1);
  }
  return define(index, term);
}

TermWord TermReader::beginProcedure() {
  const uint32_t index = readIndex();
  TermWord term = 0;
  GName* name = readGlobalName(term, ConstKind::Procedure);
  const TermWord printName = readLeaf(qx_isLiteral);
  const uint32_t arity = readNumber(stream_);
  const uint32_t gCount = readNumber(stream_);
  const auto maxX = static_cast<int32_t>(readNumber(stream_));
  // The print name may be a name that has just taken the same global name.
  if (!require(arity <= XRegisterCount && isValidMaxX(maxX) && !(name && gnameFind(name))) ||
      !claim(gCount)) {
    // This record was never entered, so `conclude` would not find it; it is freed here.
    if (name) gnameDelete(name);
    return atoms::nil;
  }
  if (name) {
    ProcedureEntry* entry =
        ProcedureEntry::make(printName, ArityWord::tuple(arity), atoms::empty, 0, 0, maxX);
    // The procedure gets nothing but the entry to size its registers by, so the count must be set
    // before `make`.
    entry->gCount = gCount;
    enter(name, term = ProcedureConst::make(entry, nullptr)->term());
  }
  auto* procedure = qx_as<ProcedureConst>(term);
  const auto mode = name ? CodeReader::Mode::Build : CodeReader::Mode::Skip;
  // Pushed first and so resumed last: the values of the registers precede the code in the stream.
  // `codeBlocks_` owns the reader, which has to live until `conclude` commits it.
  pending_.push_back(
      codeBlocks_.emplace_back(std::make_unique<CodeReader>(*this, procedure->entry, mode)).get());
  name ? expectFields(procedure->gRegisters()) : skipFields(gCount);
  return define(index, term);
}
