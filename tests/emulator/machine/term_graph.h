// Seeded random graphs of terms, and a description of any graph that does not depend on where it lies.
#pragma once

#include <map>
#include <random>
#include <string>
#include <vector>

#include "terms/entities.h"
#include "terms/object.h"
#include "terms/printer.h"
#include "terms/procedure.h"

// Records f(_ _), pairs and the given leaves, linked at random and so with cycles. Some fields are variables.
inline std::vector<TermWord> makeRandomGraph(std::mt19937& random, size_t structures,
                                             std::vector<TermWord> nodes) {
  const size_t leaves = nodes.size();
  for (size_t index = 0; index < structures; ++index) {
    nodes.push_back(
        qx_makeFreshRecord(random() % 2 ? atoms::cons : qx_atomFromString("f"), ArityWord::tuple(2)));
  }
  std::vector<TermWord*> linked;
  for (size_t index = leaves; index < leaves + structures; ++index) {
    for (TermWord& field : RecordView(nodes[index]).fields()) {
      random() % 5 == 0 ? nodes.push_back(qx_makeRef(&field)) : linked.push_back(&field);
    }
  }
  for (TermWord* field : linked) {
    const TermWord target = nodes[random() % nodes.size()];
    *field = random() % 4 == 0 ? qx_makeCell(target) : target;
  }
  return nodes;
}

// What a mutable entity or a record holds.
inline std::vector<TermWord> childrenOf(TermWord term) {
  std::vector<TermWord> children;
  if (qx_isRecord(term)) {
    for (TermWord& field : RecordView(term).fields()) children.push_back(qx_fieldTerm(&field));
  }
  if (const auto* cell = qx_as<CellConst>(term)) children = {cell->value};
  if (const auto* port = qx_as<PortConst>(term)) children = {port->stream};
  if (const auto* chunk = qx_as<ChunkConst>(term)) children = {chunk->record};
  if (const auto* array = qx_as<ArrayConst>(term))
    children.assign(array->elements.get(), array->elements + array->width);
  if (auto* procedure = qx_as<ProcedureConst>(term))
    children.assign(procedure->g(), procedure->g() + procedure->entry->gCount);
  if (const auto* cls = qx_as<ClassRecord>(term)) {
    children = {cls->description, cls->fastMethods->term(), cls->defaults->term()};
    if (cls->unfreeFeatures) children.push_back(cls->unfreeFeatures);
  }
  if (const auto* object = qx_as<ObjectRecord>(term)) {
    children = {object->objectClass->term(), object->attributes};
    if (object->freeFeatures) children.push_back(object->freeFeatures);
  }
  if (const auto* dictionary = qx_as<DictionaryConst>(term)) {
    for (const auto& [key, value] : dictionary->table->entries())
      children.insert(children.end(), {key, value});
  }
  return children;
}

// Equal for two graphs exactly when they are isomorphic. Floats count as values without an identity.
inline std::string describeGraph(TermWord root) {
  std::map<TermWord, size_t> numbers;
  std::string text;
  for (std::vector<TermWord> work = {root}; !work.empty();) {
    const TermWord term = qx_follow(work.back());
    work.pop_back();
    const auto [known, isNew] = numbers.emplace(qx_isFloat(term) ? 0 : term, numbers.size());
    text += " " + std::to_string(known->second) + "=" + qx_termText(term, 0, 0);
    if (isNew) std::ranges::copy(childrenOf(term), std::back_inserter(work));
  }
  return text;
}
