/*
 * Decides whether a procedure's code can be put into a stream, and writes it instruction by
 * instruction. `canWrite` has to approve the whole definition beforehand, because the writing
 * follows entries and callees without testing them. `advance` writes operands until it comes to a
 * term, hands that term back to its caller and resumes behind it on the next call; 0 tells that
 * the block is complete. The items go out in the order in which CodeReader takes them, so a change
 * to one side needs the same change on the other.
 */
#include "pickle/code_writer.h"

#include "code/code_area.h"
#include "code/match_table.h"
#include "code/side_records.h"
#include "pickle/code_format.h"
#include "pickle/marshaler.h"
#include "terms/list.h"

namespace {

// Both are offsets from the definition's opcode, which is word 0.
constexpr int DefinitionSizeWord = 2;
constexpr int DefinitionEntryWord = 3;

bool isFastCall(const CodeWord* pc) {
  // This relies on the order of the opcodes: whatever is numbered within this range is treated as
  // a call whose first operand is a call cache.
  return isBetween(opcodeAt(pc), Opcode::genFastCall, Opcode::fastTailCall);
}

bool isTailCall(const CodeWord* fastCall) {
  // A genFastCall keeps the tail flag in its shape word, while the other fast calls show it by
  // their opcode.
  if (opcodeAt(fastCall) == Opcode::genFastCall) return CallShape::fromWord(fastCall[2]).tail;
  return opcodeAt(fastCall) == Opcode::fastTailCall;
}

// A call cache that is not copyable means nothing to another process, so such a call names its procedure.
Opcode writtenOpcode(const CodeWord* pc) {
  if (!isFastCall(pc)) return opcodeAt(pc);
  // The opcode chosen must take as many words as the one it replaces, since the reader counts
  // positions by the opcode it receives and labels are measured in words.
  if (!pointerOperand<CallCache>(pc, 1)->copyable) return Opcode::marshalledFastCall;
  return isTailCall(pc) ? Opcode::fastTailCall : Opcode::fastCall;
}

bool canWriteInstruction(const CodeWord* pc) {
  if (isDefinition(opcodeAt(pc))) return pc[DefinitionEntryWord] != 0;
  if (!isFastCall(pc)) return opcodeAt(pc) != Opcode::endOfFile && occursInCode(opcodeAt(pc));
  const auto* callee = pointerOperand<CallCache>(pc, 1);
  // Without a copyable cache the call is written with its procedure as an operand, so the
  // procedure must be there already.
  return callee && (callee->copyable || callee->procedure);
}

// Writes the items of one instruction.
class InstructionWriter {
 public:
  InstructionWriter(Marshaler& out, uint32_t offset) : out_(out), stream_(out.stream()), offset_(offset) {}

  void opcode(Opcode opcode) {
    if (!stream_.textMode) return stream_.put(static_cast<uint8_t>(opcode));
    writeNumber(offset_, stream_, TextItem::LabelDefinition);
    writeTextItem(TextItem::Instruction, instructionInfo(opcode).name, stream_);
  }

  // Any operand but a term.
  void operand(OperandKind kind, CodeWord word) {
    if (isRegister(kind)) return number(word / RegisterScale);
    switch (kind) {
      case OperandKind::Label: return label(word);
      case OperandKind::Arity:
      case OperandKind::MessageArity: return arity(ArityWord::fromWord(word));
      case OperandKind::ProcEntry: return procEntry(*fromWord<ProcedureEntry>(word));
      case OperandKind::CallCache:
      case OperandKind::Callee: return predicateRef(fromWord<CallCache>(word));
      case OperandKind::GRegisters: return gRegisters(*fromWord<GRegisterList>(word));
      case OperandKind::GenCallInfo: return callInfo(*fromWord<GenCallInfo>(word));
      case OperandKind::MethodInfo:
        return message(fromWord<MethodInfo>(word)->label, fromWord<MethodInfo>(word)->arity);
      case OperandKind::MatchTable: return matchTable(*fromWord<MatchTable>(word));
      case OperandKind::Builtin: return out_.writeTerm(fromWord<BuiltinConst>(word)->term());
      case OperandKind::Locations: return locations(*fromWord<ArgLocations>(word));
      case OperandKind::MethodCache:
      case OperandKind::FieldCache: return;
      default: return number(word);
    }
  }

 private:
  void number(uint32_t value) { writeNumber(value, stream_); }

  void label(uint32_t distance) {
    // Text shows a position in the block and binary a distance: at offset 10, a distance of 4 is
    // written as 14 or as 4.
    writeNumber(stream_.textMode ? offset_ + distance : distance, stream_, TextItem::LabelUse);
  }

  void arity(ArityWord shape) {
    number(shape.isTuple() ? ArityIsWidth : ArityIsFeatureList);
    shape.isTuple() ? number(shape.width()) : out_.writeTerm(shape.featureList());
  }

  void message(TermWord name, ArityWord shape) {
    out_.writeTerm(name);
    arity(shape);
  }

  void procEntry(const ProcedureEntry& entry) {
    message(entry.name, entry.arityWord);
    out_.writeTerm(entry.file);
    number(entry.line);
    number(entry.column);
    out_.writeTerm(entry.sited ? qx_makeList({qx_atomFromString(SitedFlag)}) : atoms::nil);
    number(entry.maxX);
  }

  void predicateRef(const CallCache* cache) {
    const bool travels = cache && cache->copyable;
    number(travels);
    // A cache that was written before goes out as a reference, and only its first occurrence is
    // defined below.
    if (!travels || out_.writeSharedRef(toWord(cache))) return;
    writeTag(stream_, MarshalTag::AbstrEntry);
    out_.defineSharedNode(toWord(cache));
  }

  void gRegisters(GRegisterList& list) {
    number(list.count);
    for (const auto& [index, kind] : list.entries())
      number(index << IndexShift | static_cast<uint32_t>(kind));
  }

  void callInfo(const GenCallInfo& info) {
    // Index 3 with both flags set gives 12 + 2 + 1 = 15.
    number(info.gIndex << IndexShift | info.isMethod * GenCallIsMethod | info.isTail * GenCallIsTail);
    message(info.label, info.arity);
  }

  void matchTable(const MatchTable& table) {
    number(table.size());
    label(table.elseTarget);
    label(table.listTarget);
    // The reader takes exactly this many entries, so the three sorts below must add up to it.
    number(table.entryCount());
    matchEntries(table, MatchTable::Sort::Literal, MatchLiteral);
    matchEntries(table, MatchTable::Sort::Number, MatchNumber);
    matchEntries(table, MatchTable::Sort::Record, MatchRecord);
  }

  void matchEntries(const MatchTable& table, MatchTable::Sort sort, MatchKind kind) {
    for (const MatchTable::Entry* entry : table.entries(sort)) {
      number(kind);
      label(entry->target);
      kind == MatchRecord ? message(entry->key, entry->arity) : out_.writeTerm(entry->key);
    }
  }

  void locations(ArgLocations& map) {
    number(map.inCount);
    number(map.outCount);
    for (const int index : std::span(map.indices(), map.inCount + map.outCount)) number(index);
  }

  Marshaler& out_;
  MarshalStream& stream_;
  uint32_t offset_;  // In words from the start of the block.
};

}  // namespace

bool CodeWriter::canWrite(ProcedureEntry* entry) {
  const CodeArea* block = entry->code ? blockOfAddress(entry->code) : nullptr;
  if (!block || entry->code - block->begin() < DefinitionSize) return false;
  const CodeWord* pc = entry->code - DefinitionSize;
  if (!isDefinition(opcodeAt(pc)) || pc[DefinitionSizeWord] > block->end() - pc) return false;
  const CodeWord* end = pc + pc[DefinitionSizeWord];
  do {
    // The size test keeps `pc` from stepping over `end`, so the loop either meets it exactly or
    // fails. A definition whose size word is 0 fails in the first round, as it does not fit into
    // itself.
    if (infoAt(pc).size > end - pc || !canWriteInstruction(pc)) return false;
    pc += infoAt(pc).size;
  } while (pc != end);
  return true;
}

TermWord CodeWriter::advance(Marshaler& out) {
  const uint32_t size = definition_[DefinitionSizeWord];
  if (!instruction_) {
    writeNumber(size * sizeof(CodeWord), out.stream(), TextItem::CodeStart);
    instruction_ = definition_;
  }
  // `word_` counts the operands already passed in this instruction. It is at least 1 when a term
  // is handed back, so the next call neither repeats the opcode nor returns the same term.
  for (; instruction_ != definition_ + size; instruction_ += infoAt(instruction_).size, word_ = 0) {
    InstructionWriter writer(out, instruction_ - definition_);
    const Opcode opcode = writtenOpcode(instruction_);
    if (word_ == 0) writer.opcode(opcode);

    const CodeWord* words = instruction_;
    CodeWord namedCall[instructionSize(Opcode::marshalledFastCall)];
    // A marshalledFastCall that stands in the code itself already has these words. Word 0 stays
    // unset here, as the loop below begins with word 1.
    if (opcode == Opcode::marshalledFastCall && isFastCall(instruction_)) {
      const auto* callee = pointerOperand<CallCache>(instruction_, 1);
      namedCall[1] = callee->procedure->term();
      namedCall[2] = CallShape{callee->arity, isTailCall(instruction_)}.word();
      words = namedCall;
    }
    for (const OperandKind kind : instructionInfo(opcode).operands().subspan(word_)) {
      const CodeWord word = words[++word_];
      if (isTerm(kind)) return word;
      writer.operand(kind, word);
    }
  }
  // The end marker's offset is the block's size, the position that the first definition's label
  // names.
  InstructionWriter(out, size).opcode(Opcode::endOfFile);
  writeTextItem(TextItem::CodeEnd, {}, out.stream());
  return 0;
}
