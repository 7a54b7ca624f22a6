#include "code/clone_code.h"

#include <algorithm>

#include "code/breakpoints.h"
#include "code/code_area.h"
#include "code/match_table.h"
#include "code/side_records.h"
#include "terms/entities.h"
#include "terms/list.h"
#include "terms/open_hash_table.h"

namespace {

class CodeCloner {
 public:
  CodeCloner(CodeArea* area, TermWord replaced) : area_(area) {
    if (!qx_checkList(replaced).isProper()) return;
    for (const TermWord element : ListElements(replaced)) {
      if (qx_isName(element)) {
        terms_.addInt(element, qx_copyName(element));
      } else if (const auto* pointer = qx_as<ForeignPointerConst>(element)) {
        // An address beyond the reach of a code word is no operand, whatever its low half.
        const auto address = reinterpret_cast<uintptr_t>(pointer->pointer);
        if (address <= UINT32_MAX) records_.addInt(static_cast<uint32_t>(address), toWord(CallCache::make()));
      }
    }
  }

  void fixInstruction(CodeWord* pc) {
    CodeWord* operand = pc;
    for (const OperandKind kind : infoAt(pc).operands()) fixOperand(++operand, kind);
    if (opcodeAt(pc) == Opcode::debugEntry && qx_isAtom(pc[DebugFile]) && qx_isSmallInt(pc[DebugLine])) {
      addBreakpointPosition(pc, pc[DebugFile], std::abs(qx_smallIntValue(pc[DebugLine])));
    }
  }

 private:
  static uint32_t translated(const OpenHashTable& table, uint32_t word) {
    const uint32_t found = table.findInt(word);
    return found == OpenHashTable::Absent ? word : found;
  }

  TermWord translate(TermWord term) const { return translated(terms_, term); }

  // A copy of a name has the place of its original in the feature order, so the fields keep their positions.
  ArityWord translate(ArityWord arity) const {
    if (arity.isTuple()) return arity;
    std::vector<TermWord> features = arity.features();
    for (TermWord& feature : features) feature = translate(feature);
    return ArityWord::of(features);
  }

  ProcedureEntry* copy(const ProcedureEntry& entry) const {
    ProcedureEntry* copied = copyProcedureEntry(entry, translate(entry.arityWord));
    copied->sited = entry.sited;
    return copied;
  }

  // The instruction frees its record when it rewrites itself, so no two instructions share one.
  GenCallInfo* copy(const GenCallInfo& info) const {
    return GenCallInfo::make(info.gIndex, info.isMethod, info.isTail, translate(info.label),
                             translate(info.arity));
  }

  MethodInfo* copy(const MethodInfo& info) const {
    return MethodInfo::make(area_, translate(info.label), translate(info.arity));
  }

  MatchTable* copy(const MatchTable& table) const {
    using enum MatchTable::Sort;
    MatchTable* copied = MatchTable::make(table.size(), table.elseTarget);
    copied->listTarget = table.listTarget;
    for (const auto* entry : table.entries(Literal)) copied->addLiteral(translate(entry->key), entry->target);
    for (const auto* entry : table.entries(Number)) copied->addNumber(entry->key, entry->target);
    for (const auto* entry : table.entries(Record)) {
      copied->addRecord(translate(entry->key), translate(entry->arity), entry->target);
    }
    return copied;
  }

  template <class SideRecord>
  void copyOnce(CodeWord* operand) {
    if (records_.findInt(*operand) == OpenHashTable::Absent) {
      records_.addInt(*operand, toWord(copy(*fromWord<SideRecord>(*operand))));
    }
    *operand = translated(records_, *operand);
  }

  void fixOperand(CodeWord* operand, OperandKind kind) {
    if (isTerm(kind)) area_->addTermRef(translate(*operand), operand);
    if (isInlineCache(kind)) area_->addRefCell(operand);
    switch (kind) {
      case OperandKind::Arity:
      case OperandKind::MessageArity:
        area_->addArityRef(translate(ArityWord::fromWord(*operand)), operand);
        break;
      case OperandKind::CallCache:
      case OperandKind::Callee:
        area_->addProcRef(fromWord<CallCache>(translated(records_, *operand)), operand);
        break;
      case OperandKind::GenCallInfo: *operand = toWord(copy(*fromWord<GenCallInfo>(*operand))); break;
      case OperandKind::ProcEntry: copyOnce<ProcedureEntry>(operand); break;
      case OperandKind::MethodInfo: copyOnce<MethodInfo>(operand); break;
      case OperandKind::MatchTable: copyOnce<MatchTable>(operand); break;
      default: break;
    }
  }

  CodeArea* area_;
  OpenHashTable terms_{OpenHashTable::KeyMode::Integer, 100};
  OpenHashTable records_{OpenHashTable::KeyMode::Integer, 100};
};

}  // namespace

ProcedureEntry* copyProcedureEntry(const ProcedureEntry& entry, ArityWord arity) {
  return ProcedureEntry::make(entry.name, arity, entry.file, entry.line, entry.column, entry.maxX);
}

CodeWord* cloneCode(CodeWord* body, TermWord replaced) {
  const CodeWord* definition = body - DefinitionSize;
  const uint32_t size = CodeArea::readDefinitionOperands(definition).size;
  CodeArea* area = CodeArea::make(size);
  std::copy_n(definition, size, area->begin());
  CodeCloner cloner(area, replaced);
  for (CodeWord* pc = area->begin(); pc < area->end(); pc = nextInstruction(pc)) cloner.fixInstruction(pc);
  return area->begin() + DefinitionSize;
}
