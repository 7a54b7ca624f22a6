// An object that can travel, made without a compiler.
#pragma once

#include "machine/machine.h"
#include "terms/object.h"
#include "terms/record.h"

// Of a new locking class, with the attribute count at 0 and the feature color:red.
inline TermWord makeCounterObject() {
  const auto dictionary = [] {
    auto* made = heapNew<DictionaryConst>(machine.rootBoard);
    made->safe = true;
    return made->term();
  };
  const auto record = [](const char* feature, TermWord value) {
    return qx_makeRecord(atoms::object, {{qx_atomFromString(feature), value}});
  };
  auto* cls = heapNew<ClassRecord>(machine.rootBoard);
  cls->describe(
      qx_makeRecord(atoms::class_, {{names::ooFastMeth, dictionary()}, {names::ooDefaults, dictionary()}}));
  cls->set(ClassFlag::Locking);
  return makeObject(record("color", qx_atomFromString("red")), record("count", qx_makeSmallInt(0)), cls,
                    machine.rootBoard)
      ->term();
}
