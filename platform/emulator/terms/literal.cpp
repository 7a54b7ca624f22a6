/*
 * Makes atoms and names, and frees the names that the collector has not reached. Atoms and unique
 * names go through tables keyed by their text, while plain and named names are told apart by
 * serials from one shared counter. Reclaimable names are entered in a vector with a running byte
 * count, and qx_sweepNames takes them out of both again.
 */
#include "terms/literal.h"

#include <cstring>
#include <string>
#include <vector>

#include "memory/low_allocator.h"
#include "terms/open_hash_table.h"

namespace {

uint32_t lastSerial = 2048;
uint32_t lastCopyCount;

// Room for 7,505 atoms before the table first grows: the machine's own 1,300 and a program's.
OpenHashTable& atomTable() {
  static OpenHashTable table(OpenHashTable::KeyMode::String, 10000, qx_literalPrintName);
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

// No table knows these names by their text, so this is all that holds them apart from the terms and the code
// that hold their words. Each one owns its print name.
std::vector<NamedName*> reclaimableNames;
size_t reclaimableBytes;

// Adding and subtracting use this same sum, so a print name must keep its length while its name is
// listed, or the running count drifts.
size_t bytesOf(const char* printName) { return sizeof(NamedName) + std::strlen(printName) + 1; }

TermWord makeReclaimable(const char* printName, uint32_t serial) {
  NamedName* name = makeNamedName(lowCopyText(printName), serial);
  name->set(LiteralFlag::Reclaimable);
  reclaimableNames.push_back(name);
  reclaimableBytes += bytesOf(printName);
  return name->term();
}

// The byte count is lowered first because it still has to read the print name.
void freeName(NamedName* name) {
  reclaimableBytes -= bytesOf(name->printName);
  lowFree(const_cast<char*>(name->printName.get()), std::strlen(name->printName) + 1);
  lowDelete(name);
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
  return withFlag(makeReclaimable(printName, ++lastSerial), LiteralFlag::Copyable);
}

// The copy shares the original's serial, and so its hash; only copyCount orders the copies among
// themselves. The copy is reclaimable but does not take over the Copyable flag.
TermWord qx_copyName(TermWord name) {
  const TermWord copy = makeReclaimable(qx_literalPrintName(name), qx_name(name)->serial);
  static_cast<NamedName*>(qx_name(copy))->copyCount = ++lastCopyCount;
  return copy;
}

// The global name takes the place of the board in the same word. The flag tells the two apart, so
// the name has no home board from here on.
void qx_nameSetGName(TermWord name, GName* globalName) {
  qx_name(name)->home = toWord(globalName);
  qx_name(name)->set(LiteralFlag::HasGName);
}

void qx_sweepNames() {
  std::erase_if(reclaimableNames, [](NamedName* name) {
    // This test comes before the one for Reached, so a name with a global name survives even when
    // the collection did not reach it. Answering true only takes it off the list; its memory
    // stays, and without the Reclaimable flag later collections need not track it.
    if (name->has(LiteralFlag::HasGName)) {
      name->clear(LiteralFlag::Reclaimable, LiteralFlag::Reached);
      reclaimableBytes -= bytesOf(name->printName);
      return true;
    }
    if (name->has(LiteralFlag::Reached)) {
      // The mark must go now, or the next sweep would take the name for reached.
      name->clear(LiteralFlag::Reached);
      return false;
    }
    freeName(name);
    return true;
  });
  // A burst of names leaves no more room behind than the names that stay alive need.
  if (reclaimableNames.capacity() > 4 * reclaimableNames.size() + 1024) reclaimableNames.shrink_to_fit();
}

size_t qx_reclaimableNameCount() { return reclaimableNames.size(); }

size_t qx_reclaimableNameBytes() { return reclaimableBytes; }

size_t qx_atomTableMemory() { return atomTable().memoryUsed(sizeof(TermWord)); }

size_t qx_nameTableMemory() { return uniqueNameTable().memoryUsed(sizeof(TermWord)); }
