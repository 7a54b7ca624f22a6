// Messages as records, and their bytes. messages.def says which fields a kind has.
#pragma once

#include <memory>

#include "include/qx_types.h"
#include "libdp/site.h"

class MarshalStream;
struct UnsentToken;

enum class MessageKind : uint8_t {
#define QX_MESSAGE(kind, number, ...) kind = number,
#include "libdp/messages.def"
};

// No site has more credit to give at once.
inline constexpr int32_t FullCredit = 0x3fffffff;

// The parts of an object, as they travel.
struct ObjectDescription {
  TermWord freeFeatures = 0;  // A record, or nil.
  TermWord stateCell = 0;
  TermWord lock = 0;  // Or unit.
  TermWord objectClass = 0;
};

struct Message {
  MessageKind kind;
  Site* home = nullptr;
  uint32_t index = 0;
  Site* other = nullptr;  // A third site: where a token is to go, who reads, or who has failed.
  uint32_t number = 0;
  bool flag = false;
  TermWord value = 0;
  int32_t credit = 0;  // 0 in a message that is paid for.
  ObjectDescription object = {};

  Site* creditSite = nullptr;  // Who minted the unit that pays for it; null for primary credit.
  Site* sender = nullptr;      // Of one that was received.
  bool mayPreRegister = true;  // Of one that is to be sent: see NetworkMessageBuffer.
};

// Null for a byte that is no kind.
const char* messageKindName(MessageKind kind);

// Whether a message of this kind is paid for by one unit, rather than carrying credit as a field.
bool isPaidFor(MessageKind kind);

// Reads what follows the kind, given that and the sender. False when it is malformed, or names a site as its
// sender that is not. Bytes after the last field are ignored.
bool readMessage(MarshalStream& stream, Message& message);

// Marshals a message and hands it to the transport. Nothing goes to a site that has failed, and a token that
// does not get written comes back.
void sendMessage(Site* destination, const Message& message, std::unique_ptr<UnsentToken> token);
void sendMessage(Site* destination, const Message& message);

// The same, unless the message holds values that cannot be sent. Answers the list of those.
TermWord sendMessageUnlessNogoods(Site* destination, const Message& message);
