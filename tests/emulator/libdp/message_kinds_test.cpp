// The kinds of message: the names that reports give them, and which of them a receiver knows.

#include <gmock/gmock.h>

#include <set>

#include "libdp/message.h"

namespace {

TEST(MessageKinds, NamesAreThoseOfTheProtocol) {
  const std::string protocol =
      "none|port_send|remote_send|ask_for_credit|owner_credit|owner_sec_credit|borrow_credit|register|"
      "redirect|acknowledge|surrender|cell_lock_get|cell_lock_forward|cell_lock_dump|cell_contents|cell_read|"
      "cell_remoteread|cell_readans|cell_cantput|lock_token|lock_cantput|chain_ack|chain_question|"
      "chain_answer|ask_error|tell_error|get_object|get_objectandclass|send_object|send_objectandclass|file|"
      "export|unask error|send gate|isdet|requested";
  std::string names;
  for (const std::string_view name : messageKindNames)
    names += (names.empty() ? "" : "|") + std::string(name);
  EXPECT_EQ(names, protocol);
  EXPECT_EQ(messageKindName(MessageKind::PortSend), "port_send");
  EXPECT_EQ(messageKindName(MessageKind::UnaskError), "unask error");
  EXPECT_EQ(messageKindName(MessageKind{36}), "36");
  EXPECT_EQ(messageKindName(MessageKind::Deregister), "37");
}

// Kinds 0, 2, 30, 31 and 33 have names, but nobody sends them, nor kind 36.
TEST(MessageKinds, OnlyTheKindsThatAreSentAreKnown) {
  std::set<int> sent{1, 32, 34, 35, 37};
  for (int kind = 3; kind <= 29; ++kind) sent.insert(kind);
  for (int kind = 0; kind <= UINT8_MAX; ++kind) {
    EXPECT_EQ(isMessageKind(MessageKind(kind)), sent.contains(kind)) << kind;
  }
}

}  // namespace
