#include "gc/side_tables.h"

#include <unordered_map>
#include <vector>

#include "gc/copier.h"
#include "terms/roots.h"

namespace {

struct NamedVariable {
  TermWord variable;
  const char* name;
};

// The newest last. A named variable may be bound to another, which then has the name too.
std::vector<NamedVariable> namedVariables;

// Never destroyed, like the roots in it.
auto& propagatorLocations = *new std::unordered_map<const PropagatorRecord*, Root>;

const NamedVariable* findName(TermWord reference) {
  for (auto entry = namedVariables.rbegin(); entry != namedVariables.rend(); ++entry) {
    if (qx_follow(entry->variable) == reference) return &*entry;
  }
  return nullptr;
}

// The reference to the copy of a variable that this run has copied, or 0.
TermWord copyOfVariable(TermWord term) {
  const TermWord word = qx_deref(term);
  if (qx_hasTag(word, TagGcMark)) return qx_makeRef(qx_untag<TermWord>(word, TagGcMark));
  return qx_isVarObject(word) ? qx_makeRef(qx_gcCellOfCopy(qx_varObject(word))) : 0;
}

std::vector<NamedVariable> namesOfCopies() {
  std::vector<NamedVariable> copies;
  for (const auto& [variable, name] : namedVariables) {
    // The copy of a dead variable in a field is 0.
    const TermWord copy = copyOfVariable(variable);
    if (copy && *qx_refCell(copy)) copies.push_back({copy, name});
  }
  return copies;
}

std::unordered_map<const PropagatorRecord*, Root> locationsOfCopies() {
  std::unordered_map<const PropagatorRecord*, Root> copies;
  for (const auto& [record, location] : propagatorLocations) {
    if (const PropagatorRecord* copy = qx_gcCopyOf(record)) copies.emplace(copy, location);
  }
  return copies;
}

}  // namespace

void qx_setVarPrintName(TermWord term, const char* name) {
  term = qx_follow(term);
  if (qx_isRef(term) && !findName(term)) namedVariables.push_back({term, name});
}

const char* qx_getVarPrintName(TermWord term) {
  term = qx_follow(term);
  const NamedVariable* entry = qx_isRef(term) ? findName(term) : nullptr;
  return entry && entry->name ? entry->name : "_";
}

void qx_procInfoTableFind(PropagatorRecord* record, TermWord location) {
  propagatorLocations.emplace(record, location);
}

TermWord qx_procInfoTableLookup(const PropagatorRecord* record) {
  const auto found = propagatorLocations.find(record);
  return found == propagatorLocations.end() ? names::unit : TermWord{found->second};
}

void qx_gcSweepSideTables() {
  namedVariables = namesOfCopies();
  propagatorLocations = locationsOfCopies();
}

void qx_cloneSideTables() {
  for (const NamedVariable& copy : namesOfCopies()) namedVariables.push_back(copy);
  propagatorLocations.merge(locationsOfCopies());
}
