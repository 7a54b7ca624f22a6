#include "code/code_area.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "code/breakpoints.h"
#include "code/liveness.h"
#include "memory/arena.h"
#include "memory/low_allocator.h"
#include "os/clock.h"
#include "terms/atoms.h"
#include "terms/roots.h"

namespace {

static_assert(CodeArea::opcodeHandler(Opcode::endOfFile) == 0, "Fresh blocks are zeroes.");

// By their first word. Never destroyed, so that the blocks stay reachable while the process ends.
auto& areas = *new std::map<const CodeWord*, CodeArea*>;
size_t totalBytes;

size_t bytesFor(size_t words) { return (words + 1) * sizeof(CodeWord); }

}  // namespace

CodeArea::CodeArea(size_t size)
    : words_(static_cast<CodeWord*>(lowAlloc(bytesFor(size)))), size_(size), creationTime_(osTime()) {
  cursor = currentInstruction = words_;
}

CodeArea* CodeArea::make(size_t size) {
  if (size >= ArenaEnd) qx_memoryExhausted();
  auto* area = new CodeArea(size);
  areas[area->begin()] = area;
  totalBytes += bytesFor(size);
  return area;
}

void codeBlockFree(CodeArea* area) {
  forgetBreakpointPositions(area->begin(), area->end());
  forgetLiveness();
  areas.erase(area->begin());
  lowFree(area->words_, bytesFor(area->size_));
  delete area;
}

CodeArea* blockOfAddress(const CodeWord* pc) {
  auto after = areas.upper_bound(pc);
  if (after == areas.begin()) return nullptr;
  CodeArea* area = std::prev(after)->second;
  return pc <= area->end() ? area : nullptr;
}

std::vector<CodeArea*> allCodeAreas() {
  std::vector<CodeArea*> all;
  all.reserve(areas.size());
  for (const auto& [begin, area] : areas) all.push_back(area);
  return all;
}

size_t qx_codeAreaMemory() { return totalBytes; }

std::vector<CodeArea::Reference>::iterator CodeArea::findReference(const CodeWord* at) {
  return std::partition_point(references_.begin(), references_.end(),
                              [&](const Reference& reference) { return reference.at < at; });
}

void CodeArea::enter(CodeWord* at, RefKind kind) {
  const auto place = findReference(at);
  if (place != references_.end() && place->at == at) {
    place->kind = kind;
  } else {
    references_.insert(place, {at, kind});
  }
}

CodeWord* CodeArea::addTermRef(TermWord term, CodeWord* at) {
  *at = term;
  if (qx_needsProtection(term)) enter(at, RefKind::Term);
  return at + 1;
}

CodeWord* CodeArea::addRefCell(CodeWord* at) {
  at[0] = at[1] = 0;
  enter(at, RefKind::InlineCache);
  return at + 2;
}

CodeWord* CodeArea::addProcRef(CallCache* cache, CodeWord* at) {
  *at = toWord(cache);
  if (cache) enter(at, RefKind::CallCache);
  return at + 1;
}

CodeWord* CodeArea::addArityRef(ArityWord arity, CodeWord* at) {
  *at = arity.word();
  if (!arity.isTuple() && arity.arity()->isReclaimable()) enter(at, RefKind::Arity);
  return at + 1;
}

CodeWord* nextInProcedure(CodeWord* pc) {
  const Opcode opcode = opcodeAt(pc);
  if (opcode == Opcode::endDefinition || opcode == Opcode::endOfFile || opcode == Opcode::globalVarname ||
      !occursInCode(opcode)) {
    return nullptr;
  }
  if (!isDefinition(opcode)) return nextInstruction(pc);
  return labelOperand(pc, 2) > pc ? labelOperand(pc, 2) : nullptr;
}

CodeWord* CodeArea::endDefinitionOf(CodeWord* pc) {
  while (pc && opcodeAt(pc) != Opcode::endDefinition) pc = nextInProcedure(pc);
  return pc;
}

CodeWord* CodeArea::definitionOf(CodeWord* pc) {
  CodeWord* end = endDefinitionOf(pc);
  return end && isDefinition(opcodeAt(labelOperand(end, 1))) ? labelOperand(end, 1) : nullptr;
}

CodeArea::DefinitionOperands CodeArea::readDefinitionOperands(const CodeWord* definition) {
  const uint32_t destination = registerOperand(definition, 1);
  const auto* entry = pointerOperand<ProcedureEntry>(definition, 3);
  if (!entry) return {destination, definition[2], atoms::empty, 0, 0, atoms::empty};
  return {destination, definition[2], entry->file, entry->line, entry->column, entry->name};
}

CodeArea* qx_procEntryCodeBlock(ProcedureEntry* entry) {
  if (!entry->codeBlock) entry->codeBlock = blockOfAddress(entry->code);
  return entry->codeBlock;
}

void qx_procEntrySetPosition(ProcedureEntry* entry) {
  const auto definition = CodeArea::readDefinitionOperands(entry->code - DefinitionSize);
  entry->file = definition.file;
  entry->line = definition.line;
  entry->column = definition.column;
}

void initTaskMarkers() {
  // The block ends in QXERROR, which stops any walk that starts inside it.
  constexpr CodeWord First = CodeArea::opcodeHandler(Opcode::taskXCont);
  constexpr size_t Count = OpcodeCount - First;
  taskMarkers = static_cast<CodeWord*>(lowAlloc(Count * sizeof(CodeWord)));
  std::iota(taskMarkers, taskMarkers + Count, First);
}
