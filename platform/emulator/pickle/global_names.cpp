/*
 * Pairs global names, each a site and a 64-bit id, with the values they stand for, in one table
 * shared by all callers. Names of the own site come from gnameCreate with rising ids; names from a
 * stream come through readGName, which searches the table first and leaves the entering to its
 * caller. gnameSweep drops and frees the records that a collection did not mark.
 */
#include "pickle/global_names.h"

#include "memory/low_allocator.h"
#include "pickle/site.h"
#include "support/chained_hash_table.h"
#include "terms/marshal_stream.h"
#include "terms/object.h"

namespace {

constexpr size_t InitialSlots = 500;

ChainedHashTable& table = *new ChainedHashTable(InitialSlots);
uint64_t lastId = 0;

// Both halves of the id are added: id 0x100000005 contributes 5 + 1 = 6, just as id 6 does, so a
// lookup must still compare the names themselves. Site and id must not change while a record is in
// the table, or it will be sought under the wrong key.
uint32_t gnameHash(const GName* name) {
  return name->site->hash() + static_cast<uint32_t>(name->id) + static_cast<uint32_t>(name->id >> 32);
}

// No one can know an id of the own site before it is issued.
bool isPlausible(const GName& name) { return name.site != ownSite || (name.id > 0 && name.id <= lastId); }

GName* nameIn(const ChainedHashTable::Entry& entry) { return static_cast<GName*>(entry.data); }

template <class Test>
ChainedHashTable::Entry* findEntry(uint32_t key, Test matches) {
  ChainedHashTable::Entry* entry = table.find(key);
  while (entry && !matches(nameIn(*entry))) entry = ChainedHashTable::nextSameKey(entry, key);
  return entry;
}

GName* globalizeSituated(ConstObject* constant, GNameKind kind) {
  auto* situated = static_cast<SituatedConst*>(constant);
  if (!situated->globalName()) situated->setGlobalName(gnameCreate(constant->term(), kind));
  return situated->globalName();
}

}  // namespace

// Sites are compared by address, so this relies on equal sites sharing one record.
TermWord gnameFind(const GName* name) {
  const auto* entry = findEntry(gnameHash(name), [&](const GName* other) {
    return other->site == name->site && other->id == name->id;
  });
  return entry ? nameIn(*entry)->value : 0;
}

// Does not look for an entry with the same site and id, so gnameFind must have missed before a
// name that was read is entered.
void gnameAdd(GName* name, TermWord value) {
  name->value = value;
  // Decided now, since the sweep must not look at a value that has died.
  name->immortal = qx_isLiteral(value) && !qx_literal(value)->isPlainName();
  table.add(gnameHash(name), name);
}

// The counter is raised before use, so the first id is 1. That is why isPlausible can refuse 0.
GName* gnameCreate(TermWord value, GNameKind kind) {
  auto* name = lowNew<GName>(GName{.kind = kind, .site = ownSite, .id = ++lastId});
  gnameAdd(name, value);
  return name;
}

// Matches by address: a different record with an equal site and id stays. The record is only taken
// out, not freed.
void gnameRemove(GName* name) {
  const uint32_t key = gnameHash(name);
  if (auto* entry = findEntry(key, [&](const GName* other) { return other == name; }))
    table.remove(key, entry);
}

void gnameDelete(GName* name) { lowDelete(name); }

void gnameSweep() {
  table.removeIf([](const ChainedHashTable::Entry& entry) {
    GName* name = nameIn(entry);
    // The exchange stands first so that immortal records lose their mark as well and start the
    // next collection unmarked.
    if (!std::exchange(name->marked, false) && !name->immortal) {
      gnameDelete(name);
      return true;
    }
    // A surviving name still points to its site, so the site has to survive the sweep that
    // follows.
    name->site->marked = true;
    return false;
  });
}

GName* globalizeName(TermWord name) {
  if (!qx_name(name)->globalName()) qx_nameSetGName(name, gnameCreate(name, GNameKind::Name));
  return qx_name(name)->globalName();
}

GName* globalizeConst(ConstObject* constant) {
  switch (constant->kind()) {
    case ConstKind::Procedure: return globalizeSituated(constant, GNameKind::Procedure);
    case ConstKind::Chunk: return globalizeSituated(constant, GNameKind::Chunk);
    case ConstKind::Class: return globalizeSituated(constant, GNameKind::Class);
    case ConstKind::Object: {
      auto* object = static_cast<ObjectRecord*>(constant);
      if (!object->gname) object->gname = gnameCreate(object->term(), GNameKind::Object);
      return object->gname;
    }
    default: return nullptr;
  }
}

// Keeps a stream that does not globalize, such as the counting one of the export check, from
// making names and filling the table.
GName* constGName(ConstObject* constant, const MarshalStream& stream) {
  return stream.globalizes() ? globalizeConst(constant) : nullptr;
}

void writeGName(const GName* name, MarshalStream& stream) {
  if (!name) return;
  writeComment(stream, "GNAMESTART");
  writeSite(*name->site, stream);
  // The id goes out as two numbers, low half first: 0x100000005 is written as 5, then 1. readGName
  // joins them in the same order.
  writeNumber(static_cast<uint32_t>(name->id), stream);
  writeNumber(name->id >> 32, stream);
  writeNumber(static_cast<uint32_t>(name->kind), stream);
  writeComment(stream, "GNAMEEND");
}

GName* readGName(TermWord& known, MarshalStream& stream) {
  GName name;
  name.site = readSite(stream);
  name.id = readNumber(stream);
  name.id |= uint64_t{readNumber(stream)} << 32;
  name.kind = static_cast<GNameKind>(readNumber(stream));
  // Were it taken, the next id issued here would stand for two values.
  if (!isPlausible(name)) stream.setMalformed();
  // The record is allocated only when the name is new, so a caller that gets null has nothing to
  // delete.
  known = stream.isMalformed() ? 0 : gnameFind(&name);
  return known || stream.isMalformed() ? nullptr : lowNew<GName>(name);
}
