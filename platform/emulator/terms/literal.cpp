#include "terms/literal.h"

#include <string>

#include "memory/low_allocator.h"
#include "terms/open_hash_table.h"

namespace {

uint32_t lastSerial = 2048;
uint32_t lastCopyCount;

// The machine makes some 1,300 atoms as it starts, which touch every page of the table, so the table starts
// no larger than those need and grows with the program's own.
OpenHashTable& atomTable() {
  static OpenHashTable table(OpenHashTable::KeyMode::String, 3000, qx_literalPrintName);
  return table;
}

OpenHashTable& uniqueNameTable() {
  static OpenHashTable table(OpenHashTable::KeyMode::String, 1000, qx_literalPrintName);
  return table;
}

TermWord intern(OpenHashTable& table, const char* printName, TermWord (*make)(const char*)) {
  return table.findOrAddString(printName, [&] { return make(printName); });
}

TermWord makeAtom(const char* printName) {
  Atom* atom = lowNew<Atom>();
  atom->printName = lowCopyText(printName);
  return atom->term();
}

NamedName* makeNamedName(const char* lowPrintName, uint32_t serial) {
  NamedName* name = lowNew<NamedName>();
  name->set(LiteralFlag::Name, LiteralFlag::Named);
  name->serial = serial;
  name->printName = lowPrintName;
  return name;
}

TermWord withFlag(TermWord name, LiteralFlag flag) {
  qx_literal(name)->set(flag);
  return name;
}

}  // namespace

TermWord qx_atomFromString(const char* printName) { return intern(atomTable(), printName, makeAtom); }

TermWord qx_atomFromString(std::string_view printName) {
  return qx_atomFromString(std::string(printName).c_str());
}

TermWord qx_uniqueNameFromString(const char* printName) {
  return withFlag(intern(uniqueNameTable(), printName, qx_makeNamedName), LiteralFlag::Unique);
}

TermWord qx_makeName(Board* home) {
  Name* name = heapNew<Name>();
  name->set(LiteralFlag::Name);
  name->home = toWord(home);
  name->serial = ++lastSerial;
  return name->term();
}

TermWord qx_makeNamedName(const char* printName) {
  return makeNamedName(lowCopyText(printName), ++lastSerial)->term();
}

TermWord qx_makeCopyableName(const char* printName) {
  return withFlag(qx_makeNamedName(printName), LiteralFlag::Copyable);
}

TermWord qx_copyName(TermWord name) {
  const char* printName = qx_literalPrintName(name);
  NamedName* copy =
      makeNamedName(inArena(printName) ? printName : lowCopyText(printName), qx_name(name)->serial);
  copy->copyCount = ++lastCopyCount;
  return copy->term();
}

void qx_nameSetGName(TermWord name, GName* globalName) {
  qx_name(name)->home = toWord(globalName);
  qx_name(name)->set(LiteralFlag::HasGName);
}

size_t qx_atomTableMemory() { return atomTable().memoryUsed(sizeof(TermWord)); }

size_t qx_nameTableMemory() { return uniqueNameTable().memoryUsed(sizeof(TermWord)); }
