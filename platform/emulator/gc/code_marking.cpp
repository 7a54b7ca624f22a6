// Code does not move. Most collections treat all of it as a root; every few, only the areas that are reached
// survive.

#include "code/code_area.h"
#include "code/side_records.h"
#include "gc/copier.h"
#include "support/config.h"
#include "terms/arity.h"

namespace {

int collectionsSinceCodeCycle;

void collectInPlace(TermWord* location) { qx_gcTerm(location); }

// Neighbouring frames mostly run the same code.
CodeArea* lastMarkedArea;

bool isCodeCycleDue() {
  if (config.gcCodeCycles == 0 || ++collectionsSinceCodeCycle < config.gcCodeCycles) return false;
  collectionsSinceCodeCycle = 0;
  return true;
}

}  // namespace

void markCallCache(CallCache* cache) {
  if (!copier.collecting || std::exchange(cache->marked, true)) return;
  cache->procedure = qx_gcConst(cache->procedure);
}

void markCodeArea(CodeArea* area) {
  if (!area || !copier.collecting || std::exchange(area->marked, true)) return;
  for (const auto& [at, kind] : area->references()) {
    switch (kind) {
      case CodeArea::RefKind::Term: qx_gcTerm(at); break;
      case CodeArea::RefKind::InlineCache: at[0] = at[1] = 0; break;
      case CodeArea::RefKind::CallCache: markCallCache(fromWord<CallCache>(*at)); break;
      case CodeArea::RefKind::Arity: ArityTable::reach(ArityWord::fromWord(*at), collectInPlace); break;
    }
  }
}

void markCodeAt(const CodeWord* pc) {
  if (!copier.collectsCode ||
      (lastMarkedArea && pc >= lastMarkedArea->begin() && pc <= lastMarkedArea->end()))
    return;
  lastMarkedArea = blockOfAddress(pc);
  markCodeArea(lastMarkedArea);
}

void markCodeRoots() {
  lastMarkedArea = nullptr;
  copier.collectsCode = isCodeCycleDue();
  if (!copier.collectsCode) std::ranges::for_each(allCodeAreas(), markCodeArea);
  for (ProcedureEntry* entry = procedureTable; entry; entry = entry->next) {
    qx_gcTerm(&entry->name);
    qx_gcTerm(&entry->file);
    qx_gcTerm(&entry->info);
    ArityTable::reach(entry->arityWord, collectInPlace);
  }
}

void sweepCode() {
  copier.collectsCode = false;
  for (CodeArea* area : allCodeAreas()) {
    if (!std::exchange(area->marked, false)) codeBlockFree(area);
  }
  // A cache itself stays, since code that is loaded later may still be given it.
  for (CallCache* cache = callCacheList; cache; cache = cache->next) {
    if (!std::exchange(cache->marked, false) || !cache->procedure) cache->clear();
  }
}
