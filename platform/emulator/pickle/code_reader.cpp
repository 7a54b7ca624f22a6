/*
 * Rebuilds one procedure's code from a stream, or reads past it when the procedure is known,
 * checking sizes, opcodes, register numbers and jump targets on the way. The caller repeats
 * `advance`, which takes the block's header and first opcode, then one operand or opcode for each
 * call, and may leave a term begun whose parts the TermReader handles. Position, opcode and
 * operand count live in members, so reading can pause between operands and resume later. Finished
 * words go into a block that the reader owns until `commit` hands it to the procedure entry.
 */
#include "pickle/code_reader.h"

#include <algorithm>
#include <utility>

#include "code/breakpoints.h"
#include "code/code_area.h"
#include "code/match_table.h"
#include "code/side_records.h"
#include "machine/machine.h"
#include "pickle/code_format.h"
#include "pickle/code_writer.h"
#include "pickle/term_reader.h"
#include "terms/list.h"

namespace {

// No instruction has more words than this for each of its bytes in a stream.
constexpr uint32_t MostWordsPerByte = 2;

// More Y or G registers, or fields of a tuple, than the arena could hold.
constexpr uint32_t AbsurdCount = ArenaEnd / sizeof(TermWord);

// Doubling in 32 bits reaches no larger size.
constexpr uint32_t LargestMatchSize = 1u << 31;

// An unknown builtin has been read as nil.
bool isBuiltinOrNil(TermWord word) { return qx_isConst(word, ConstKind::Builtin) || word == atoms::nil; }

}  // namespace

CodeReader::~CodeReader() {
  // Null in skip mode and after `commit`, so only a block that was never published is freed.
  if (area_) codeBlockFree(area_);
}

bool CodeReader::advance() {
  if (size_ == 0) {
    beginBlock();
    return beginInstruction();
  }
  const InstructionInfo& info = instructionInfo(opcode_);
  if (operand_ == info.operandCount) {
    position_ += info.size;
    return beginInstruction();
  }
  // The count goes up before the operand is read, so from here on `operand_` is the operand's word
  // within the instruction, the opcode being word 0. `store` and `knownPredicateRef` rely on that.
  const OperandKind kind = info.kinds[operand_++];
  const CodeWord word = readOperand(kind);
  if (area_) store(kind, word);
  return true;
}

void CodeReader::beginBlock() {
  const uint32_t bytes = readNumber(in_.stream());
  size_ = bytes / sizeof(CodeWord);
  if (!in_.require(size_ >= DefinitionSize) || !in_.claim(size_ / MostWordsPerByte)) return;
  // One slot more than there are words, for the end marker at position `size_`. The first
  // definition's label points there, so `endBlock` has to find it marked.
  isInstruction_.resize(size_ + 1);
  if (mode_ == Mode::Build) {
    area_ = CodeArea::make(size_);
  } else if (CodeWriter::canWrite(entry_)) {
    // An entry's code pointer stands just past its definition. `canWrite` has walked the known
    // code to its end before `known_` may point into it.
    const CodeWord* definition = entry_->code - DefinitionSize;
    if (CodeArea::readDefinitionOperands(definition).size == size_) known_ = definition;
  }
}

bool CodeReader::beginInstruction() {
  opcode_ = opcodeOfWord(readByte(in_.stream()));
  operand_ = 0;
  if (!in_.require(occursInCode(opcode_) && (position_ > 0 || isDefinition(opcode_)))) return false;
  isInstruction_[position_] = true;
  if (opcode_ == Opcode::endOfFile) {
    endBlock();
    return false;
  }
  // This comes before the opcode word is stored, and it keeps the operand words inside the block
  // too. At position `size_` no room is left, so nothing but the end marker gets through there.
  if (!in_.require(instructionSize(opcode_) <= size_ - position_)) return false;
  if (area_) area_->begin()[position_] = CodeArea::opcodeHandler(opcode_);
  // Equal sizes up to here keep `known_ + position_` at the start of an instruction. After the
  // first difference the known code is not consulted again.
  if (known_ && infoAt(known_ + position_).size != instructionSize(opcode_)) known_ = nullptr;
  return true;
}

void CodeReader::endBlock() {
  // Targets wait until the end because a jump may lead forward to an instruction that has not been
  // read yet. A target in the middle of an instruction fails the input.
  in_.require(position_ == size_ &&
              std::ranges::all_of(targets_, [&](uint32_t at) { return at <= size_ && isInstruction_[at]; }));
}

void CodeReader::commit() {
  if (!area_) return;
  // Breakpoint positions are entered only now, so none refers to a block that the destructor
  // frees. The walk needs `area_`, which the exchange below clears.
  for (CodeWord* pc = area_->begin(); pc != area_->end(); pc = nextInstruction(pc)) {
    if (opcodeAt(pc) == Opcode::debugEntry && qx_isAtom(pc[DebugFile]) && qx_isSmallInt(pc[DebugLine])) {
      addBreakpointPosition(pc, pc[DebugFile], qx_smallIntValue(pc[DebugLine]));
    }
  }
  entry_->code = std::exchange(area_, nullptr)->begin() + DefinitionSize;
  qx_procEntrySetPosition(entry_);
}

void CodeReader::store(OperandKind kind, CodeWord word) {
  CodeWord* at = area_->begin() + position_ + operand_;
  if (isTerm(kind)) {
    area_->addTermRef(word, at);
  } else if (kind == OperandKind::CallCache || kind == OperandKind::Callee) {
    area_->addProcRef(fromWord<CallCache>(word), at);
  } else if (isInlineCache(kind)) {
    // No word is passed, as `readOperand` takes nothing from the stream for an inline cache.
    area_->addRefCell(at);
  } else if (kind == OperandKind::Arity || kind == OperandKind::MessageArity) {
    area_->addArityRef(ArityWord::fromWord(word), at);
  } else {
    *at = word;
  }
}

CodeWord CodeReader::readOperand(OperandKind kind) {
  switch (kind) {
    case OperandKind::XRead:
    case OperandKind::XWrite:
    case OperandKind::XUpdate: return readBelow(XRegisterCount) * RegisterScale;
    case OperandKind::Y:
    case OperandKind::G: return readBelow(AbsurdCount) * RegisterScale;
    case OperandKind::Count: return readNumber(in_.stream());
    case OperandKind::ArgCount: return readBelow(XRegisterCount + 1);
    // The bound is the word of the first shape that has too many arguments.
    case OperandKind::CallShape: return readBelow(CallShape{XRegisterCount + 1, false}.word());
    case OperandKind::Label: return readLabel();
    case OperandKind::Term: return in_.begin();
    case OperandKind::Literal: return in_.readLeaf(qx_isLiteral);
    case OperandKind::Number: return in_.readLeaf(qx_isNumber);
    case OperandKind::Feature: return in_.readLeaf(qx_isFeature);
    case OperandKind::Arity: return readArity().word();
    case OperandKind::MessageArity: return readMessageArity().word();
    case OperandKind::ProcEntry: return readProcEntry();
    case OperandKind::CallCache: return toWord(readPredicateRef());
    case OperandKind::Callee: {
      CallCache* callee = readPredicateRef();
      in_.require(callee);
      return toWord(callee);
    }
    case OperandKind::GRegisters: return readGRegRefs();
    case OperandKind::GenCallInfo: return readCallInfo();
    case OperandKind::MethodInfo: return readMethodInfo();
    case OperandKind::MatchTable: return readMatchTable();
    case OperandKind::Builtin: return readBuiltinOperand();
    case OperandKind::Locations: return readRegisterLocation();
    case OperandKind::MethodCache:
    case OperandKind::FieldCache: break;
  }
  return 0;
}

uint32_t CodeReader::readBelow(uint32_t limit) {
  const uint32_t number = readNumber(in_.stream());
  // A number out of range fails the input and yields 0, so callers can go on without a check and
  // still hold a value within their limit.
  return in_.require(number < limit) ? number : 0;
}

// A definition's label is its size, and the first one spans the block.
CodeWord CodeReader::readLabel() {
  const uint32_t distance = readNumber(in_.stream());
  if (isDefinition(opcode_)) {
    in_.require(position_ == 0 ? distance == size_
                               : distance >= DefinitionSize && distance <= size_ - position_);
  }
  // The sum is taken in 32 bits, so a distance can lead backward by wrapping: at position 10, a
  // distance of 4294967292 gives target 6.
  targets_.push_back(position_ + distance);
  return distance;
}

ArityWord CodeReader::readArity() {
  if (readNumber(in_.stream()) == ArityIsFeatureList) return in_.readFeatureList();
  return ArityWord::tuple(readBelow(AbsurdCount));
}

// Its fields are passed in X registers.
ArityWord CodeReader::readMessageArity() {
  const ArityWord arity = readArity();
  in_.require(arity.width() <= XRegisterCount);
  return arity;
}

CodeWord CodeReader::readProcEntry() {
  const TermWord name = in_.readLeaf(qx_isLiteral);
  const ArityWord arity = readMessageArity();
  const TermWord file = in_.readLeaf(qx_isLiteral);
  // The writer sends signed numbers as unsigned 32-bit ones, and the cast restores them: -1
  // travels as 4294967295.
  const auto line = static_cast<int32_t>(readNumber(in_.stream()));
  const auto column = static_cast<int32_t>(readNumber(in_.stream()));
  const TermWord flags = in_.readFlatList(qx_isLiteral);
  const auto maxX = static_cast<int32_t>(readNumber(in_.stream()));
  if (!in_.require(isValidMaxX(maxX)) || !area_) return 0;
  ProcedureEntry* entry = ProcedureEntry::make(name, arity, file, line, column, maxX);
  entry->sited = qx_listMember(qx_atomFromString(SitedFlag), flags);
  return toWord(entry);
}

CallCache* CodeReader::readPredicateRef() {
  if (readNumber(in_.stream()) == 0) return nullptr;
  if (readTag(in_.stream()) == MarshalTag::Ref) return in_.callCacheAt(readNumber(in_.stream()));
  const uint32_t index = in_.readIndex();
  if (in_.stream().isMalformed()) return nullptr;
  // Skip mode defines the cache as well, because later parts of the input may refer to it by its
  // index.
  CallCache* cache = knownPredicateRef();
  if (!cache) cache = CallCache::make(true);
  in_.defineCallCache(index, cache);
  return cache;
}

// New code may call through a reference that a skipped procedure binds. That is the known procedure's own
// reference, since it is the known code that will run.
CallCache* CodeReader::knownPredicateRef() const {
  if (!known_) return nullptr;
  const CodeWord* instruction = known_ + position_;
  // Instructions of equal size can still differ in their operands, so the kinds are compared
  // before the known word is taken for a call cache.
  if (infoAt(instruction).kinds[operand_ - 1] != instructionInfo(opcode_).kinds[operand_ - 1]) return nullptr;
  auto* cache = pointerOperand<CallCache>(instruction, operand_);
  return cache && cache->copyable ? cache : nullptr;
}

CodeWord CodeReader::readGRegRefs() {
  const uint32_t count = readNumber(in_.stream());
  if (!in_.stream().expect(count)) return 0;
  std::vector<GRegisterList::Entry> entries(count);
  for (auto& [index, kind] : entries) {
    const uint32_t number = readNumber(in_.stream());
    // The number 13 splits into index 3 and kind 1. The limit on the index then depends on the
    // kind.
    index = number >> IndexShift;
    kind = GRegisterList::Kind{number & LowBitsMask};
    in_.require(kind <= GRegisterList::Kind::G &&
                index < (kind == GRegisterList::Kind::X ? XRegisterCount : AbsurdCount));
  }
  return area_ ? toWord(GRegisterList::make(entries)) : 0;
}

CodeWord CodeReader::readCallInfo() {
  // Shifting the limit leaves room for the two flag bits: 14 is index 3, a method call and not a
  // tail call.
  const uint32_t number = readBelow(AbsurdCount << IndexShift);
  const TermWord label = in_.readLeaf(qx_isLiteral);
  const ArityWord arity = readMessageArity();
  if (!area_) return 0;
  return toWord(GenCallInfo::make(number >> IndexShift, number & GenCallIsMethod, number & GenCallIsTail,
                                  label, arity));
}

CodeWord CodeReader::readMethodInfo() {
  const TermWord label = in_.readLeaf(qx_isLiteral);
  const ArityWord arity = readMessageArity();
  return area_ ? toWord(MethodInfo::make(area_, label, arity)) : 0;
}

CodeWord CodeReader::readMatchTable() {
  // The size is only the builder's guess, and costs the input nothing, so it is believed only so far.
  constexpr uint32_t FreeBuckets = 256, BucketsPerEntry = 8;
  const uint32_t size = readBelow(LargestMatchSize + 1);
  const auto elseTarget = static_cast<int32_t>(readLabel());
  const auto listTarget = static_cast<int32_t>(readLabel());
  const uint32_t count = readNumber(in_.stream());
  if (!in_.stream().expect(count)) return 0;
  MatchTable* table = nullptr;
  if (area_) {
    // With 10 entries no more than 256 + 10 * 8 = 336 is passed on, whatever size the input names.
    // The product is taken in 64 bits, so a huge count cannot wrap it.
    table = MatchTable::make(std::min<uint64_t>(size, FreeBuckets + uint64_t{count} * BucketsPerEntry),
                             elseTarget);
    table->listTarget = listTarget;
  }
  for (uint32_t entry = 0; entry < count; ++entry) {
    const uint32_t kind = readBelow(MatchRecord + 1);
    const auto target = static_cast<int32_t>(readLabel());
    const TermWord key = in_.readLeaf(kind == MatchNumber ? qx_isNumber : qx_isLiteral);
    const ArityWord arity = kind == MatchRecord ? readArity() : ArityWord::tuple(0);
    if (in_.stream().isMalformed()) break;
    // Skip mode has no table but still reads each entry, which moves the stream on and collects
    // the targets.
    if (!table) continue;
    if (kind == MatchLiteral) table->addLiteral(key, target);
    if (kind == MatchNumber) table->addNumber(key, target);
    if (kind == MatchRecord) table->addRecord(key, arity, target);
  }
  return toWord(table);
}

// Code that calls a builtin which this emulator lacks still loads, and fails if it gets there.
CodeWord CodeReader::readBuiltinOperand() {
  // Remembered for the Locations operand, which compares its register counts with the builtin's
  // arities. For nil this is null, and that comparison is dropped.
  builtin_ = qx_as<BuiltinConst>(in_.readLeaf(isBuiltinOrNil));
  return toWord(builtin_ ? builtin_ : qx_unknownBuiltin());
}

CodeWord CodeReader::readRegisterLocation() {
  const uint32_t inputs = readBelow(XRegisterCount);
  const uint32_t outputs = readBelow(XRegisterCount);
  const bool fits =
      !builtin_ || (std::cmp_equal(inputs, builtin_->inArity) && std::cmp_equal(outputs, builtin_->outArity));
  if (!in_.require(fits && (outputs > 0 || opcode_ != Opcode::testBI)) ||
      !in_.stream().expect(inputs + outputs))
    return 0;
  std::vector<int> indices(inputs + outputs);
  // Inputs come first: with 2 inputs and 1 output, the third index is the output.
  for (int& index : indices) index = static_cast<int>(readBelow(XRegisterCount));
  return area_
             ? toWord(ArgLocations::make(std::span(indices).first(inputs), std::span(indices).last(outputs)))
             : 0;
}
