#include "libdp/dispatch.h"

#include "libdp/cell_protocol.h"
#include "libdp/dist_variable.h"
#include "libdp/message_buffer.h"
#include "libdp/object_variable.h"
#include "libdp/port_protocol.h"
#include "libdp/safe_point.h"
#include "libdp/token_chain.h"
#include "support/diagnostics.h"

namespace {

// Each handler answers false to reject its message.

template <class Entry>
using Handler = bool (*)(Entry& entry, const Message& message);

bool handleAtOwner(Handler<OwnerEntry> handler, const Message& message) {
  OwnerEntry* entry = message.home->isOwn() ? ownerTable.find(message.index) : nullptr;
  return entry && (!isPaidFor(message.kind) || entry->receiveUnit(message.creditSite)) &&
         handler(*entry, message);
}

// This site may have dropped the entity while the message was on its way, and then only the credit matters.
bool handleAtBorrower(Handler<BorrowEntry> handler, const Message& message) {
  if (message.home->isOwn()) return false;
  BorrowEntry* entry = borrowTable.find(message.home, message.index);
  const bool isPaid = isPaidFor(message.kind);
  if (!entry) {
    if (message.kind == MessageKind::OwnerSecCredit) return false;
    returnCredit(message.home, message.index,
                 isPaid ? Credit{1, message.creditSite} : Credit{message.credit, nullptr});
    return true;
  }
  if (isPaid && !entry->receiveUnit(message.creditSite)) return false;
  const bool isAccepted = (isPaid && entry->kind == EntryKind::Retained) || handler(*entry, message);
  borrowTable.freeIfRetired(*entry);
  return isAccepted;
}

template <auto Handle>
bool deliver(const Message& message) {
  constexpr bool AtOwner = std::is_invocable_v<decltype(Handle), OwnerEntry&, Message>;
  constexpr bool AtBorrower = std::is_invocable_v<decltype(Handle), BorrowEntry&, Message>;
  constexpr auto handler = [](auto& entry, const Message& received) -> bool {
    return Handle(entry, received);
  };
  if constexpr (AtOwner && AtBorrower) {
    return message.home->isOwn() ? handleAtOwner(handler, message) : handleAtBorrower(handler, message);
  } else if constexpr (AtOwner) {
    return handleAtOwner(handler, message);
  } else {
    return handleAtBorrower(handler, message);
  }
}

constexpr auto Deliverers = [] {
  std::array<bool (*)(const Message&), UINT8_MAX + 1> deliverers{};
#define QX_MESSAGE(kind, number, handler, ...) deliverers[number] = deliver<handler>;
#include "libdp/messages.def"
  return deliverers;
}();

}  // namespace

void siteReceive(Site* sender, std::string_view bytes) {
  ReceivedMessage stream(bytes);
  Message message{.kind = MessageKind{stream.get()}, .sender = sender};
  if (!isMessageKind(message.kind)) {
    return QX_error("siteReceive: unknown message %d\n", static_cast<int>(message.kind));
  }
  const bool isWellFormed = readMessage(stream, message);

  // The message may have brought the news of a failure. The tokens that were meant for that site must be on
  // their way home before this one answers a question about them.
  // A site with only a temporary problem is still heard: the transport has acknowledged the frame, so a
  // message dropped now would be lost for good.
  runDeferredWork();
  if (sender->isFailed()) return;
  if (!isWellFormed || !Deliverers[static_cast<uint8_t>(message.kind)](message)) {
    QX_warning("Rejected message '%s' from %s", messageKindName(message.kind).c_str(),
               siteToString(*sender).c_str());
  }
}
