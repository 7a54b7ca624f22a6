/*
 * Writes references to entities into messages, and turns the references it reads into entities of
 * this site or proxies. Writing ends in writeReference, which takes credit from the entity's entry
 * and chooses the short form for the home or the full form for others. Short references are read
 * by unmarshalOwner, full ones by readReference and then resolve, which banks the credit and has a
 * callback make a proxy where the entry has no entity yet. Reader and writer must agree on the
 * order of the fields.
 */
#include "libdp/references.h"

#include "libdp/exporting.h"
#include "libdp/message_buffer.h"
#include "libdp/object_variable.h"
#include "libdp/site_events.h"
#include "pickle/global_names.h"
#include "pickle/marshaler.h"
#include "support/config.h"

namespace {

// Writing.

// True when it goes home.
bool writeReference(TableEntry& entry, MarshalTag tag, MarshalStream& stream) {
  // The home knows its own site and takes the amount to be one unit, so both are left out: for
  // index 7 paid with primary credit, just the tag Owner and 7 are written.
  const bool goesHome = entry.home == NetworkMessageBuffer::from(&stream).destination;
  const Credit credit = goesHome ? entry.giveUnit() : entry.giveReferenceCredit();
  if (goesHome) {
    writeTag(stream, credit.site ? MarshalTag::OwnerSec : MarshalTag::Owner);
    writeNumber(entry.index, stream);
  } else {
    writeTag(stream, tag);
    writeNetworkSite(*entry.home, stream);
    writeNumber(entry.index, stream);
    writeTag(stream, credit.site ? MarshalTag::Secondary : MarshalTag::Primary);
    writeNumber(credit.amount, stream);
  }
  // The minting site comes last in both forms, which is where unmarshalOwner and readReference
  // look for it.
  if (credit.site) writeNetworkSite(*credit.site, stream);
  return goesHome;
}

// readObject reads the two names in this order.
void writeObjectNames(TermWord node, const GName* name, const GName* className, MarshalStream& stream) {
  writeGName(name, stream);
  writeGName(className, stream);
  defineSharedNode(node);
}

void writePlaceholder(DistOprxyVariable& placeholder, TermWord node, MarshalStream& stream) {
  // A node already written in this message needs just a back reference, which takes no credit from
  // the entry.
  if (Marshaler::current().writeSharedRef(node)) return;
  if (writeReference(*placeholder.entry, MarshalTag::Object, stream)) return;
  writeObjectNames(node, placeholder.name(), placeholder.className(), stream);
}

// The registered tags tell the reader that the owner has listed it already: unmarshalVar then
// sends no Register.
MarshalTag variableTag(bool isFuture, bool isRegistered) {
  if (isRegistered) return isFuture ? MarshalTag::RegisteredFuture : MarshalTag::RegisteredVar;
  return isFuture ? MarshalTag::Future : MarshalTag::Var;
}

// Reading.

struct Reference {
  Site* home;
  uint32_t index;
  Credit credit;
};

std::optional<Reference> readReference(MarshalStream& stream) {
  // The braces matter: they guarantee that the home is read before the index, which the arguments
  // of a plain call would not.
  Reference reference{readNetworkSite(stream), readNumber(stream), {}};
  const MarshalTag marker = readTag(stream);
  const auto amount = static_cast<int32_t>(readNumber(stream));
  reference.credit = {amount, marker == MarshalTag::Secondary ? readNetworkSite(stream) : nullptr};
  const bool isPrimary = marker == MarshalTag::Primary;
  // PersistentCredit is accepted as primary credit, while secondary credit must not be negative:
  // 4294967295 on the wire becomes -1 and is refused.
  const bool isSound = (isPrimary || marker == MarshalTag::Secondary) && amount <= FullCredit &&
                       amount >= (isPrimary ? PersistentCredit : 0);
  // A malformed stream may have left the home null, and resolve follows that pointer unchecked.
  return isSound && !stream.isMalformed() ? std::optional(reference) : std::nullopt;
}

// Whether a reference with this tag can be meant for the entry.
bool fits(const TableEntry& entry, MarshalTag tag) {
  using enum MarshalTag;
  if (entry.kind == EntryKind::Retained) return true;
  // Keeps a reference from yielding an entity of another type than its tag promises. An object may
  // still be a placeholder here, and a space or resource may be held as a plain value or as a
  // proxy.
  switch (tag) {
    case Port: return entry.entityAs<PortConst>();
    case Cell: return entry.entityAs<CellConst>();
    case Lock: return entry.entityAs<LockConst>();
    case Object: return entry.kind == EntryKind::Placeholder || entry.entityAs<ObjectRecord>();
    case Space:
    case ResourceT:
    case ResourceN: {
      const ConstKind kind = tag == Space ? ConstKind::Space : ConstKind::Resource;
      return entry.kind == EntryKind::Value ||
             (entry.kind == EntryKind::Tertiary && entry.tertiary()->is(kind));
    }
    default: return entry.kind == EntryKind::Variable || entry.kind == EntryKind::Value;
  }
}

TermWord comeHome(OwnerEntry& entry, Credit credit) {
  if (!entry.receiveCredit(credit)) return 0;
  // Read out first, since the entry is not to be relied on after localizeIfUnshared.
  const TermWord entity = entry.entity;
  localizeIfUnshared(entry);
  return entity;
}

// Takes the reference's credit and answers its entity. `makeProxy` is given an entry that has none yet.
template <class MakeProxy>
TermWord resolve(const Reference& reference, MarshalTag tag, MakeProxy makeProxy) {
  const auto [home, index, credit] = reference;
  if (home->isOwn()) {
    OwnerEntry* entry = ownerTable.find(index);
    return entry && fits(*entry, tag) ? comeHome(*entry, credit) : 0;
  }
  BorrowEntry* entry = borrowTable.find(home, index);
  // A known entry must fit the tag before it takes the credit, so a misfit leaves its credit as it
  // was. Without an entry, credit said to be minted by this very site is refused.
  if (entry ? !fits(*entry, tag) || !entry->receiveCredit(credit) : credit.site == mySite) return 0;
  // The new entry is given the credit as it is made, so receiveCredit must not be called for it as
  // well.
  if (!entry) entry = &borrowTable.newEntry(home, index, credit);
  if (!entry->entity) {
    makeProxy(*entry);
    noteStatusOfHome(*entry);
  }
  // Fetched before freeIfRetired, which may free the entry; readObject's callback can retire it
  // just above.
  const TermWord entity = entry->entity;
  borrowTable.freeIfRetired(*entry);
  return entity;
}

// A space cannot be used from afar: its proxy is a space that has no board here, and so counts as failed.
SituatedConst* makeProxyConstant(MarshalTag tag) {
  switch (tag) {
    case MarshalTag::Port: return heapNew<PortConst>(nullptr, TermWord{0});
    case MarshalTag::Cell: return heapNew<CellConst>(nullptr, TermWord{0});
    case MarshalTag::Lock: return heapNew<LockConst>(nullptr);
    case MarshalTag::Space: return heapNew<SpaceConst>(nullptr, nullptr);
    default: return heapNew<Tertiary>(ConstKind::Resource, nullptr);
  }
}

// Not for objects, which unmarshalTertiary sends to readObject: makeProxyConstant would make a
// resource of them.
TermWord resolveTertiary(const Reference& reference, MarshalTag tag) {
  return resolve(reference, tag,
                 [=](BorrowEntry& entry) { entry.attach(makeProxyConstant(tag), TertiaryState::Proxy); });
}

NameOrValue readNameOrValue(MarshalStream& stream) {
  NameOrValue read;
  // A name that is answered belongs to the caller, so it is copied and then deleted; otherwise
  // what was found is in read.value.
  if (GName* name = readGName(read.value, stream)) {
    read.name = *name;
    gnameDelete(name);
  }
  return read;
}

// An object is fetched once, whichever sites its references come from.
TermWord readObject(const Reference& reference, MarshalStream& stream) {
  const NameOrValue object = readNameOrValue(stream);
  const NameOrValue objectClass = readNameOrValue(stream);
  // Both checks come before resolve, so a refused object neither adds credit nor makes an entry.
  if (stream.isMalformed() || (objectClass.value && !qx_as<ClassRecord>(objectClass.value))) return 0;
  if (object.value && !isObjectOrPlaceholder(object.value)) return 0;
  return resolve(reference, MarshalTag::Object, [&](BorrowEntry& entry) {
    // If the object or its placeholder is here already, the entry is retired in its favour and no
    // second one is made.
    object.value ? entry.retire(object.value) : makeObjectProxyVariable(entry, object.name, objectClass);
  });
}

}  // namespace

// A pickle that holds an entity is refused afterwards, so nothing need be written to it.
bool marshalTertiary(Tertiary* entity, MarshalTag tag, MarshalStream* stream) {
  if (!stream->allowsVariables()) return false;
  // A local entity has no entry yet: its first export makes one, and later exports use it again.
  const bool isLocal = entity->state() == TertiaryState::Local;
  return writeReference(isLocal ? globalizeTertiary(entity) : TableEntry::of(entity), tag, *stream);
}

void marshalObject(ObjectRecord* object, MarshalStream* stream) {
  // The stream is asked first, because marshalTertiary also answers false for a pickle, and the
  // names would then be written without a reference before them.
  if (!stream->allowsVariables() || marshalTertiary(object, MarshalTag::Object, stream)) return;
  writeObjectNames(object->term(), globalizeConst(object), globalizeConst(object->objectClass), *stream);
}

void marshalSPP(TermWord value, MarshalStream* stream, MarshalTag tag) {
  writeReference(ownerTable.exportValue(qx_follow(value)), tag, *stream);
}

bool marshalVariable(TermWord* cell, MarshalStream* stream) {
  DistVariable* variable = DistVariable::in(*cell);
  if (!variable && !canGlobalize(*cell)) return false;
  if (!stream->allowsVariables()) return !stream->globalizes();
  // Done after the stream has been asked, so that writing a pickle does not make a variable
  // distributed.
  if (!variable) variable = globalizeVariable(cell);
  if (variable->typeId() == DistOprxyVariable::TypeId) {
    writePlaceholder(*static_cast<DistOprxyVariable*>(variable), qx_makeRef(cell), *stream);
    return true;
  }
  const NetworkMessageBuffer& buffer = NetworkMessageBuffer::from(stream);
  // Only the owner can list the destination in advance. The tag written below must agree with
  // this, or the reader would register twice or not at all.
  const bool registers = variable->entry->isOwner() && config.useAltVarProtocol && buffer.mayPreRegister;
  if (registers) preRegister(*static_cast<OwnerEntry*>(variable->entry), buffer.destination);
  writeReference(*variable->entry, variableTag(variable->isFuture, registers), *stream);
  return true;
}

TermWord unmarshalTertiary(MarshalStream* stream, MarshalTag tag) {
  const std::optional<Reference> reference = readReference(*stream);
  if (!reference) return 0;
  return tag == MarshalTag::Object ? readObject(*reference, *stream) : resolveTertiary(*reference, tag);
}

TermWord unmarshalOwner(MarshalStream* stream, MarshalTag tag) {
  OwnerEntry* entry = ownerTable.find(readNumber(*stream));
  // Read even when there is no such entry, so that the stream stands at the next term.
  Site* creditSite = tag == MarshalTag::OwnerSec ? readNetworkSite(*stream) : nullptr;
  return entry && !stream->isMalformed() ? comeHome(*entry, {1, creditSite}) : 0;
}

TermWord unmarshalVar(MarshalStream* stream, MarshalTag tag) {
  const std::optional<Reference> reference = readReference(*stream);
  if (!reference) return 0;
  return resolve(*reference, tag, [=](BorrowEntry& entry) {
    makeProxyVariable(entry, tag == MarshalTag::Future || tag == MarshalTag::RegisteredFuture);
    // Runs when the proxy is made, so a second reference to the same variable adds its credit
    // without registering again.
    if (tag == MarshalTag::Var || tag == MarshalTag::Future) entry.sendHome({MessageKind::Register});
  });
}

// A ticket brings no credit from the home, hence PersistentCredit for a new entry. A proxy that is
// already here is answered as it is, with its credit untouched.
TermWord ticketPort(Site* site) {
  const BorrowEntry* known = borrowTable.find(site, PidPortIndex);
  if (known && known->entity) return known->entity;
  return resolveTertiary({site, PidPortIndex, {PersistentCredit, nullptr}}, MarshalTag::Port);
}
