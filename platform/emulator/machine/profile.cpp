/*
 * Charges heap growth and timer samples to whatever is running, a procedure or a propagator class,
 * and turns the accounts into records or a printed table. Heap use is measured as differences: a
 * switch of procedure closes one account and opens the next, and a ProfiledRun takes its share out
 * of whatever surrounds it. A tick is first noted for the account that was open, and counted when
 * profilerTick is called.
 */
#include "machine/profile.h"

#include <cstdio>

#include "os/status_word.h"
#include "support/config.h"
#include "terms/record.h"

namespace {

ProfileNode* allNodes;
ProfileNode* currentNode;
// The heap in use when the current procedure's account was last opened, moved forward by what
// propagators have used since.
size_t heapAtSwitch;

// A tick is served only after the engine has stopped, when nothing is being charged any more. This is the
// counter of what was being charged when the tick was first seen.
uint32_t* interruptedSamples;

void noteIfInterrupted(uint32_t& samples) {
  // The first account to close after the tick keeps it. An inner run closes before the outer one,
  // so the outer one does not get it too.
  if (!interruptedSamples && statusWord.has(StatusBit::TimerTick)) interruptedSamples = &samples;
}

bool wasCharged(const ProcedureEntry& entry) {
  return entry.closures || entry.calls || entry.heapBytes || entry.samples;
}

TermWord statsRecord(const ProcedureEntry& entry) {
  return qx_makeRecord(qx_atomFromString("profileStats"),
                       {{qx_atomFromString("samples"), qx_intFromLong(entry.samples)},
                        {atoms::heap, qx_intFromLong(entry.heapBytes)},
                        {qx_atomFromString("calls"), qx_intFromLong(entry.calls)},
                        {qx_atomFromString("closures"), qx_intFromLong(entry.closures)},
                        {atoms::name, entry.name},
                        {atoms::line, qx_intFromLong(entry.line)},
                        {atoms::column, qx_intFromLong(entry.column)},
                        {atoms::file, entry.file}});
}

TermWord statsRecord(const ProfileNode& node) {
  // Borrows the procedure's layout so that both kinds give the same record. Closures and column
  // stay 0.
  ProcedureEntry entry{};
  entry.name = qx_atomFromString(node.name);
  entry.file = atoms::empty;
  entry.line = 1;
  entry.calls = node.calls;
  entry.samples = node.samples;
  entry.heapBytes = node.heapBytes;
  return statsRecord(entry);
}

}  // namespace

void ProfileNode::init() {
  // Entering a node twice would overwrite its link and could close the list into a ring, hence the
  // flag.
  if (!std::exchange(listed, true)) next = std::exchange(allNodes, this);
}

void ProfileNode::resetAll() {
  for (ProfileNode* node = allNodes; node; node = node->next)
    node->calls = node->samples = node->heapBytes = 0;
}

ProfiledRun::ProfiledRun(ProfileNode* node)
    : node_(node), outer_(std::exchange(currentNode, node)), heapAtStart_(qx_heapBytesInUse()) {
  // A class may run before its module has started, made by another one; what it is charged is still shown.
  node->init();
  ++node->calls;
}

ProfiledRun::~ProfiledRun() {
  // If an outer run starts at 1000 bytes, an inner one lasts from 1200 to 1500 and the outer one
  // ends at 1600, the inner node gets 300. The outer one first loses 300 and later gains 600,
  // which leaves its own 300. In between its unsigned count may wrap below zero, and the later
  // addition brings it back.
  const size_t used = qx_heapBytesInUse() - heapAtStart_;
  node_->heapBytes += used;
  noteIfInterrupted(node_->samples);
  currentNode = outer_;
  if (outer_) {
    outer_->heapBytes -= used;
  } else {
    // No run surrounds this one, so the procedure's starting point moves up instead. Its next
    // difference then leaves out these bytes.
    heapAtSwitch += used;
  }
}

void chargeHeapAndSwitch(ProcedureEntry* entry) {
  const size_t heapNow = qx_heapBytesInUse();
  // Without a current entry, the bytes since the last switch are charged to nobody.
  if (currentProfileEntry) {
    currentProfileEntry->heapBytes += heapNow - heapAtSwitch;
    noteIfInterrupted(currentProfileEntry->samples);
  }
  heapAtSwitch = heapNow;
  currentProfileEntry = entry;
}

void profilerTick() {
  // A tick that no closing account has noted is dropped.
  if (interruptedSamples) ++*std::exchange(interruptedSamples, nullptr);
}

void qx_procTableReset() {
  for (ProcedureEntry* entry = procedureTable; entry; entry = entry->next) {
    entry->closures = entry->calls = entry->heapBytes = entry->samples = 0;
  }
}

void qx_profileReset() {
  // The next switch then charges nobody and takes a new starting point for the heap. The noted
  // counter goes too, or an old tick would be counted after the reset.
  currentProfileEntry = nullptr;
  interruptedSamples = nullptr;
  qx_procTableReset();
  ProfileNode::resetAll();
}

TermWord qx_profileStatsList() {
  TermWord list = atoms::nil;
  for (const ProcedureEntry* entry = procedureTable; entry; entry = entry->next) {
    // Entries are put in front, so the list is in reverse order of the tables, with the propagator
    // classes before the procedures.
    if (wasCharged(*entry)) list = qx_makePair(statsRecord(*entry), list);
  }
  for (const ProfileNode* node = allNodes; node; node = node->next) {
    if (node->calls || node->samples) list = qx_makePair(statsRecord(*node), list);
  }
  return list;
}

void qx_printProcTable() {
  // Only a place for the sums; it is not linked into the table. Propagator classes are not printed
  // or summed here.
  ProcedureEntry total{};
  for (const ProcedureEntry* entry = procedureTable; entry; entry = entry->next) {
    if (!wasCharged(*entry)) continue;
    std::printf("%20.20s Created: %5u Called: %6u Heap: %5u B, Samples: %5u, Vars: %5u %s(%d,%d)\n",
                qx_literalPrintName(entry->name), entry->closures, entry->calls, entry->heapBytes,
                entry->samples, 0U, qx_literalPrintName(entry->file), entry->line, entry->column);
    total.calls += entry->calls;
    total.heapBytes += entry->heapBytes;
    total.samples += entry->samples;
  }
  std::printf(
      "\n=============================================================\n\n"
      "    Total calls: %d, total heap: %d KB, samples: %d\n\n",
      total.calls, total.heapBytes / Kilobyte, total.samples);
}
