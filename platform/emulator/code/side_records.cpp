/*
 * Makes the records that operands point to, and binds call caches to procedures. Lists are stored
 * directly behind their header, while labels are registered as roots by the address of their
 * field, so a record must stay where it was made.
 */
#include "code/side_records.h"

#include <algorithm>

#include "code/code_area.h"
#include "code/match_table.h"
#include "memory/low_allocator.h"
#include "terms/roots.h"

GRegisterList* GRegisterList::make(std::span<const Entry> entries) {
  auto* list = new (lowAlloc(sizeof(GRegisterList) + entries.size_bytes())) GRegisterList{};
  list->count = entries.size();
  std::ranges::copy(entries, list->entries().begin());
  return list;
}

ArgLocations* ArgLocations::make(std::span<const int> inputs, std::span<const int> outputs) {
  auto* locations =
      new (lowAlloc(sizeof(ArgLocations) + inputs.size_bytes() + outputs.size_bytes())) ArgLocations{};
  // Both counts are set before copying, because outputs() starts behind inCount. With 2 inputs and
  // 1 output, the output is the third index.
  locations->inCount = inputs.size();
  locations->outCount = outputs.size();
  std::ranges::copy(inputs, locations->inputs().begin());
  std::ranges::copy(outputs, locations->outputs().begin());
  return locations;
}

CallCache* CallCache::make(bool copyable) {
  auto* cache = lowNew<CallCache>();
  cache->copyable = copyable;
  cache->next = std::exchange(callCacheList, cache);
  return cache;
}

CallCache* CallCache::make(ProcedureConst* procedure) {
  CallCache* cache = make();
  cache->bind(procedure);
  return cache;
}

void CallCache::bind(ProcedureConst* callee) {
  procedure = callee;
  code = callee->entry->code;
  arity = callee->entry->arity;
  const bool matchesX0 = opcodeAt(code) == Opcode::matchX && registerOperand(code, 1) == 0;
  firstArgumentTable = matchesX0 ? pointerOperand<MatchTable>(code, 2) : nullptr;
  // Targets count from the match instruction, which is the first of the body, so they can be added
  // to the code's start. Otherwise pairCode keeps its old value and means something only while
  // firstArgumentTable is set.
  if (matchesX0) pairCode = code.get() + firstArgumentTable->pairTarget();
}

// The cache stays in the list and keeps its arity, which the liveness analysis reads through
// Callee operands.
void CallCache::clear() {
  procedure = nullptr;
  code = nullptr;
  firstArgumentTable = nullptr;
}

MethodInfo* MethodInfo::make(CodeArea* area, TermWord label, ArityWord arity) {
  auto* info = lowNew<MethodInfo>(label, arity, MethodCache{});
  qx_gcProtectIfNeeded(&info->label);
  ArityTable::keep(arity);
  area->addRefCell(&info->cache.cls);
  return info;
}

GenCallInfo* GenCallInfo::make(uint32_t gIndex, bool isMethod, bool isTail, TermWord label, ArityWord arity) {
  auto* info = lowNew<GenCallInfo>(gIndex, isMethod, isTail, label, arity);
  qx_gcProtectIfNeeded(&info->label);
  ArityTable::keep(arity);
  return info;
}

void GenCallInfo::dispose() {
  // The root is the address of a field in this record, so it must go before the memory does.
  qx_gcUnprotect(&label);
  lowDelete(this);
}
