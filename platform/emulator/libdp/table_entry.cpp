/*
 * Pays for messages about distributed entities, sends credit back, and carries an entry's contents
 * through a collection. The unit that pays comes from the derived entry's giveUnit.
 */
#include "libdp/table_entry.h"

#include <algorithm>

#include "gc/copy.h"
#include "libdp/borrow_table.h"
#include "libdp/owner_table.h"
#include "libdp/token_frame.h"
#include "support/config.h"
#include "support/diagnostics.h"

TableEntry::TableEntry(Site* home, uint32_t index) : home(home), index(index) {}

TableEntry::~TableEntry() = default;

TableEntry& TableEntry::of(const Tertiary* entity) {
  if (entity->state() == TertiaryState::Manager) return *ownerTable.find(entity->tableIndex());
  return BorrowEntry::of(entity);
}

Message TableEntry::paid(Message message) {
  message.home = home;
  message.index = index;
  // Only the minter is noted, null for primary credit; the amount is one, which receiveUnit
  // counts.
  message.creditSite = giveUnit().site;
  return message;
}

void TableEntry::keepAlive() {
  // The mark is set before the copying, so an entry that is reached again is not copied twice.
  if (std::exchange(isMarked, true)) return;
  qx_gcTerm(&entity);
  copyPendingOps(pending);
  if (frame) {
    qx_gcTerm(&frame->contents);
    frame->owner = qx_gcThread(frame->owner);
  }
}

void returnCredit(Site* home, uint32_t index, Credit credit) {
  if (credit.site && credit.site->isOwn()) return QX_warning("sec credit error");
  const MessageKind kind = credit.site ? MessageKind::OwnerSecCredit : MessageKind::OwnerCredit;
  sendMessage(credit.site ? credit.site : home,
              {.kind = kind, .home = home, .index = index, .credit = credit.amount});
}

// However large the factor, a table grows no further at once than memory is likely to allow.
size_t grownTableSize(size_t size) {
  constexpr size_t LargestStep = 1 << 20;
  // At least one place is gained: size 1000 gives 1500 with factor 150, but 1001 with factor 0.
  return std::clamp(size * std::max(config.tableExpandFactor, 0) / 100, size + 1, 2 * size + LargestStep);
}
