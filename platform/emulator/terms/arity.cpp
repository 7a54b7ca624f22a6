#include "terms/arity.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "memory/low_allocator.h"
#include "terms/list.h"
#include "terms/literal.h"
#include "terms/roots.h"

namespace {

constexpr size_t InitialChains = 8192;

std::vector<Low<Arity>> chains;
size_t arityCount;

// Those with a plain name or a big integer among their features, and that no collection frees. No collection
// looks at the others.
std::vector<Arity*> movableArities;

// Those with a reclaimable name among their features. A collection looks at those that it reaches.
std::vector<Arity*> reclaimableArities;
size_t reclaimableArityBytes;

bool isReclaimableName(TermWord feature) {
  return qx_isLiteral(feature) && qx_literal(feature)->has(LiteralFlag::Reclaimable);
}

size_t bytesFor(size_t width, size_t slots) {
  return sizeof(Arity) + width * sizeof(TermWord) + slots * sizeof(Arity::Slot);
}

size_t bytesOf(Arity& arity) { return bytesFor(arity.width, arity.slots().size()); }

bool areTupleFeatures(std::span<const TermWord> features) {
  int expected = 0;
  return std::ranges::all_of(features,
                             [&](TermWord feature) { return feature == qx_makeSmallInt(++expected); });
}

uint32_t hashOf(std::span<const TermWord> features) {
  uint32_t hash = 0;
  for (const TermWord feature : features) hash = hash * 31 + featureHash(feature);
  return hash;
}

// The slot of the feature, or the empty one where it belongs. The step is odd, so every slot is visited.
Arity::Slot& probe(Arity& arity, TermWord feature) {
  const uint32_t hash = featureHash(feature);
  for (uint32_t index = hash;; index += (hash & 7) * 2 + 1) {
    Arity::Slot& slot = arity.slots()[index & arity.mask];
    if (slot.feature == 0 || featureEq(slot.feature, feature)) return slot;
  }
}

Arity* makeArity(std::span<const TermWord> features, uint32_t hash) {
  const size_t width = features.size();
  const size_t slots = areTupleFeatures(features) ? 0 : std::bit_ceil(std::max<size_t>(2, width * 3 / 2));
  auto* arity = new (lowAlloc(bytesFor(width, slots))) Arity{};
  arity->hash = hash;
  arity->mask = slots ? slots - 1 : 0;
  arity->width = width;
  std::ranges::copy(features, arity->features().begin());
  for (size_t index = 0; slots && index < width; ++index) {
    probe(*arity, features[index]) = {features[index], static_cast<int32_t>(index)};
  }
  if (std::ranges::any_of(features, isReclaimableName)) {
    arity->state = Arity::ReclaimableState;
    reclaimableArities.push_back(arity);
    reclaimableArityBytes += bytesOf(*arity);
  } else if (std::ranges::any_of(features, qx_needsProtection)) {
    movableArities.push_back(arity);
  }
  return arity;
}

Low<Arity>& chainOf(uint32_t hash) { return chains[hash & (chains.size() - 1)]; }

void unlink(Arity* arity) {
  Low<Arity>* link = &chainOf(arity->hash);
  while (link->get() != arity) link = &(*link)->next;
  *link = arity->next;
}

// Its names stay until the names are swept, which frees those that nothing else holds.
void freeArity(Arity* arity) {
  unlink(arity);
  --arityCount;
  reclaimableArityBytes -= bytesOf(*arity);
  lowFree(arity, bytesOf(*arity));
}

void link(Arity* arity) { arity->next = std::exchange(chainOf(arity->hash), arity); }

void growChains() {
  const size_t size = std::max(InitialChains, 2 * chains.size());
  for (Arity* arity : std::exchange(chains, std::vector<Low<Arity>>(size, nullptr))) {
    while (arity) link(std::exchange(arity, arity->next));
  }
}

}  // namespace

int Arity::indexOf(TermWord feature) {
  if (isTupleLike()) return ArityWord::tuple(width).indexOf(feature);
  if (!qx_isFeature(feature)) return -1;
  const Slot& slot = probe(*this, feature);
  return slot.feature ? slot.index : -1;
}

TermWord Arity::featureList() {
  if (cachedListGeneration != heap.generation) {
    cachedList = qx_makeList(features());
    cachedListGeneration = heap.generation;
  }
  return cachedList;
}

Arity* ArityTable::find(std::span<const TermWord> features) {
  if (arityCount == chains.size()) growChains();
  const uint32_t hash = hashOf(features);
  for (Arity* arity = chainOf(hash); arity; arity = arity->next) {
    if (arity->hash == hash && std::ranges::equal(arity->features(), features, featureEq)) return arity;
  }
  Arity* arity = makeArity(features, hash);
  link(arity);
  ++arityCount;
  return arity;
}

Arity* ArityTable::find(TermWord featureList) { return find(qx_listToVector(featureList)); }

void ArityTable::forEachMovableFeature(void (*visit)(TermWord* location)) {
  for (Arity* arity : movableArities) {
    for (TermWord& feature : arity->features()) visit(&feature);
    for (Arity::Slot& slot : arity->slots()) visit(&slot.feature);
  }
}

void ArityTable::keep(ArityWord arity) {
  if (arity.isTuple() || !arity.arity()->isReclaimable()) return;
  // The sweep drops it from the reclaimable ones.
  Arity* kept = arity.arity();
  kept->state = 0;
  reclaimableArityBytes -= bytesOf(*kept);
  movableArities.push_back(kept);
}

void ArityTable::reach(ArityWord arity, void (*visit)(TermWord* location)) {
  if (arity.isTuple()) return;
  Arity* reached = arity.arity();
  if (reached->state != Arity::ReclaimableState) return;
  reached->state |= Arity::ReachedState;
  for (TermWord& feature : reached->features()) visit(&feature);
  for (Arity::Slot& slot : reached->slots()) visit(&slot.feature);
}

void ArityTable::sweep() {
  std::erase_if(reclaimableArities, [](Arity* arity) {
    if (!arity->isReclaimable()) return true;
    if (arity->state & Arity::ReachedState) {
      arity->state = Arity::ReclaimableState;
      return false;
    }
    freeArity(arity);
    return true;
  });
  // A burst of arities leaves no more room behind than the arities that stay alive need.
  if (reclaimableArities.capacity() > 4 * reclaimableArities.size() + 1024)
    reclaimableArities.shrink_to_fit();
}

size_t ArityTable::reclaimableCount() { return reclaimableArities.size(); }

size_t ArityTable::reclaimableBytes() { return reclaimableArityBytes; }

void ArityTable::printStatistics() {
  int arityCollisions = 0;
  int entries = 0;
  int entryCollisions = 0;
  for (Arity* arity : chains) {
    for (; arity; arity = arity->next) {
      if (arity->next) ++arityCollisions;
      for (const Arity::Slot& slot : arity->slots()) {
        if (slot.feature == 0) continue;
        ++entries;
        if (&slot != &arity->slots()[featureHash(slot.feature) & arity->mask]) ++entryCollisions;
      }
    }
  }
  std::printf(
      "Aritytable statistics\n"
      "Arities:          %d\nArity collisions: %d\nEntries:          %d\nEntry collisions: %d\n",
      static_cast<int>(arityCount), arityCollisions, entries, entryCollisions);
}

ArityWord ArityWord::of(std::span<const TermWord> sortedFeatures) {
  return areTupleFeatures(sortedFeatures) ? tuple(sortedFeatures.size()) : ArityTable::find(sortedFeatures);
}

std::vector<TermWord> ArityWord::features() const {
  std::vector<TermWord> all(width());
  for (uint32_t index = 0; index < all.size(); ++index) all[index] = featureAt(index);
  return all;
}

TermWord ArityWord::featureList() const {
  return isTuple() ? qx_makeIntList(static_cast<int>(width())) : arity()->featureList();
}
