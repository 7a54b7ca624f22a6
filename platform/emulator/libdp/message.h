// Messages as records, and their bytes. messages.def says which fields a kind has.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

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

// The names by which reports show the kinds, indexed by kind. They name some kinds that are never sent, and
// kinds 36 and 37 have none.
inline constexpr std::array<std::string_view, 36> messageKindNames = {
    "none",                 // 0
    "port_send",            // 1
    "remote_send",          // 2
    "ask_for_credit",       // 3
    "owner_credit",         // 4
    "owner_sec_credit",     // 5
    "borrow_credit",        // 6
    "register",             // 7
    "redirect",             // 8
    "acknowledge",          // 9
    "surrender",            // 10
    "cell_lock_get",        // 11
    "cell_lock_forward",    // 12
    "cell_lock_dump",       // 13
    "cell_contents",        // 14
    "cell_read",            // 15
    "cell_remoteread",      // 16
    "cell_readans",         // 17
    "cell_cantput",         // 18
    "lock_token",           // 19
    "lock_cantput",         // 20
    "chain_ack",            // 21
    "chain_question",       // 22
    "chain_answer",         // 23
    "ask_error",            // 24
    "tell_error",           // 25
    "get_object",           // 26
    "get_objectandclass",   // 27
    "send_object",          // 28
    "send_objectandclass",  // 29
    "file",                 // 30
    "export",               // 31
    "unask error",          // 32
    "send gate",            // 33
    "isdet",                // 34
    "requested",            // 35
};

// A kind's name, or its number when it has none.
std::string messageKindName(MessageKind kind);

// Whether messages.def has a row for the kind. A receiver knows no other.
bool isMessageKind(MessageKind kind);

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
