#include "terms/feature_table.h"

#include <algorithm>
#include <cstring>

#include "terms/list.h"
#include "terms/printer.h"

namespace {

constexpr uint32_t FewestSlots = 2;
constexpr size_t CacheLine = 64;
constexpr uint32_t SlotsPerLine = CacheLine / sizeof(FeatureHashTable::Slot);
constexpr size_t LargeTableBytes = 4096;

// Tiny tables fill up completely, others to three quarters.
uint32_t capacityOf(uint32_t size) { return size < 5 ? size : size - size / 4; }

// Keys often come in runs or in multiples of a power of two. The neighbours of a run share a cache line of
// slots, turned round within it by the mixed bits of their group, and the groups are scattered over the
// table by the high bits, so a stride that is a power of two fills neither one line nor one place in each.
uint32_t homeSlot(uint32_t hash, uint32_t size) {
  const uint32_t lineSize = std::min(size, SlotsPerLine);
  const uint32_t group = hash >> std::countr_zero(lineSize);
  const auto mixed = static_cast<uint32_t>(group * uint64_t{0x9e3779b97f4a7c15} >> 32);
  const auto line = static_cast<uint32_t>(uint64_t{mixed} * size >> 32) & ~(lineSize - 1);
  return line | ((hash + mixed) & (lineSize - 1));
}

// Prepending the entries in slot order lists them in reverse slot order.
template <class Select>
TermWord listOf(std::span<const FeatureHashTable::Slot> slots, Select select) {
  TermWord list = atoms::nil;
  for (const FeatureHashTable::Slot& slot : slots) {
    if (slot.value) list = qx_makePair(select(slot), list);
  }
  return list;
}

}  // namespace

// The slots of a large table begin a cache line, so that a line of slots is one line of memory. The bytes
// before the table are garbage until the next collection.
void* FeatureHashTable::allocate(size_t bytes) {
  if (bytes < LargeTableBytes) return qx_freeListAlloc(bytes);
  const auto block = reinterpret_cast<uintptr_t>(qx_heapAlloc(bytes + CacheLine - 4));
  return reinterpret_cast<void*>(block + (-(block + sizeof(FeatureHashTable)) & (CacheLine - 1)));
}

FeatureHashTable* FeatureHashTable::create(uint32_t slots) {
  FeatureHashTable header{};
  header.size_ = nextPowerOfTwo(std::max(slots, FewestSlots));
  auto* table = new (allocate(header.byteSize())) FeatureHashTable(header);
  std::ranges::fill(table->slots(), Slot{});
  return table;
}

FeatureHashTable* FeatureHashTable::copy() {
  return static_cast<FeatureHashTable*>(std::memcpy(allocate(byteSize()), this, byteSize()));
}

FeatureHashTable* FeatureHashTable::copy(uint32_t slotCount) {
  FeatureHashTable* table = create(std::max(slotCount, count_));
  for (const Slot& slot : slots()) {
    if (slot.value) table->store(*table->probe(slot.key), slot.key, slot.value);
  }
  return table;
}

void FeatureHashTable::dispose() { qx_freeListFree(this, byteSize()); }

void FeatureHashTable::resize(Low<FeatureHashTable>& table, uint32_t slots) {
  std::exchange(table, table->copy(slots))->dispose();
}

// The slot of the key or the empty one where it belongs; null in a full table without the key.
FeatureHashTable::Slot* FeatureHashTable::probe(TermWord key) {
  const uint32_t mask = size_ - 1;
  uint32_t index = homeSlot(featureHash(key), size_);
  for (uint32_t step = size_; step > 0; index += --step) {
    Slot& slot = slots()[index & mask];
    if (slot.key == 0 || featureEq(slot.key, key)) return &slot;
  }
  return nullptr;
}

void FeatureHashTable::store(Slot& slot, TermWord key, TermWord value) {
  if (slot.key == 0) ++used_;
  if (slot.value == 0) ++count_;
  slot = {key, value};
}

TermWord FeatureHashTable::lookup(TermWord key) {
  const Slot* slot = probe(key);
  return slot ? slot->value : 0;
}

void FeatureHashTable::ensureRoom(Low<FeatureHashTable>& table) {
  const uint32_t size = table->size_;
  if (table->used_ < capacityOf(size)) return;
  // When removed entries fill the table, dropping them is enough.
  resize(table, table->count_ < size / 2 ? size : 2 * size);
}

void FeatureHashTable::update(Low<FeatureHashTable>& table, TermWord key, TermWord value) {
  ensureRoom(table);
  table->store(*table->probe(key), key, value);
}

TermWord FeatureHashTable::insertNew(Low<FeatureHashTable>& table, TermWord key, TermWord value) {
  if (const TermWord present = table->lookup(key)) return present;
  update(table, key, value);
  return 0;
}

void FeatureHashTable::remove(Low<FeatureHashTable>& table, TermWord key) {
  Slot* slot = table->probe(key);
  if (!slot || slot->value == 0) return;
  slot->value = 0;
  // Far enough below the point where the halved table grows that no run of puts and removes copies each time.
  if (--table->count_ < table->size_ / 8) resize(table, table->size_ / 2);
}

std::vector<Field> FeatureHashTable::entries() {
  std::vector<Field> all;
  all.reserve(count_);
  for (auto slot = slots().rbegin(); slot != slots().rend(); ++slot) {
    if (slot->value) all.push_back({slot->key, slot->value});
  }
  return all;
}

TermWord FeatureHashTable::keysList() {
  return listOf(slots(), [](const Slot& slot) { return slot.key; });
}

TermWord FeatureHashTable::entriesList() {
  return listOf(slots(), [](const Slot& slot) { return qx_makeHashPair(slot.key, slot.value); });
}

TermWord FeatureHashTable::itemsList() {
  return listOf(slots(), [](const Slot& slot) { return slot.value; });
}

TermWord FeatureHashTable::sortedFeatures(TermWord tail) {
  std::vector<TermWord> keys;
  for (const Field& entry : entries()) keys.push_back(entry.feature);
  qx_quickSortFeatures(keys);
  return qx_makeList(keys, tail);
}

TermWord FeatureHashTable::toRecord(TermWord label) { return qx_makeRecord(label, entries()); }

void FeatureHashTable::print(qxostream& stream, int depth) {
  std::vector<Field> all = entries();
  std::ranges::reverse(all);
  const auto firstName = std::stable_partition(all.begin(), all.end(),
                                               [](const Field& entry) { return !qx_isName(entry.feature); });
  std::ranges::sort(all.begin(), firstName, featureLess, &Field::feature);
  for (const Field& entry : all) {
    qx_printValue(stream, entry.feature, 0);
    stream << ':';
    qx_printValue(stream, entry.value, depth);
    stream << ' ';
  }
}

std::vector<TermPair> FeatureHashTable::merge(Low<FeatureHashTable>& into) {
  std::vector<TermPair> shared;
  for (const Field& entry : entries()) {
    if (const TermWord present = insertNew(into, entry.feature, entry.value))
      shared.push_back({present, entry.value});
  }
  return shared;
}

bool FeatureHashTable::matchRecord(TermWord record, std::vector<TermPair>& pairs) {
  const RecordView view(record);
  if (hasFeatureNotIn(view.arity())) return false;
  for (const Field& entry : entries()) pairs.push_back({view.find(entry.feature), entry.value});
  return true;
}

TermWord FeatureHashTable::openFeatureList(Board* home, TermWord& tail) {
  tail = qx_makeVariable(home);
  return sortedFeatures(tail);
}

TermWord FeatureHashTable::missingKeys(FeatureHashTable* other) {
  ListBuilder missing;
  for (const Field& entry : entries()) {
    if (!other->lookup(entry.feature)) missing.add(entry.feature);
  }
  return missing.finish();
}

TermWord FeatureHashTable::missingFeatures(TermWord record) {
  ListBuilder missing;
  for (const TermWord feature : RecordView(record).arity().features()) {
    if (!lookup(feature)) missing.add(feature);
  }
  return missing.finish();
}

bool FeatureHashTable::hasFeatureNotIn(ArityWord arity) {
  return std::ranges::any_of(slots(),
                             [&](const Slot& slot) { return slot.value && arity.indexOf(slot.key) < 0; });
}
