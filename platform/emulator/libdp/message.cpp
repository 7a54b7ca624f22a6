#include "libdp/message.h"

#include <algorithm>
#include <array>

#include "libdp/message_buffer.h"
#include "libdp/tcp/frames.h"
#include "libdp/tcp/site_connection.h"
#include "pickle/marshaler.h"
#include "pickle/unmarshaler.h"
#include "support/config.h"
#include "support/diagnostics.h"
#include "terms/printer.h"

namespace {

enum class MessageField : uint8_t {
  None,
  Index,
  Home,
  SenderHome,  // A home that must be the sender.
  Sender,
  Other,
  Number,
  Flag,
  Credit,
  Value,
  Object,
  ObjectAndClass,
};

struct Layout {
  bool hasRow = false;
  std::array<MessageField, 4> fields{};
};

constexpr auto Layouts = [] {
  using enum MessageField;
  std::array<Layout, UINT8_MAX + 1> layouts;
#define QX_MESSAGE(kind, number, handler, ...) layouts[number] = {true, {__VA_ARGS__}};
#include "libdp/messages.def"
  return layouts;
}();

const Layout& layoutOf(MessageKind kind) { return Layouts[static_cast<uint8_t>(kind)]; }

void writeObjectDescription(const ObjectDescription& object, bool withClass, MarshalStream& stream) {
  Marshaler marshaler(stream);
  for (const TermWord part : {object.freeFeatures, object.stateCell, object.lock}) marshaler.writeTerm(part);
  if (withClass) marshaler.writeClass(qx_as<ClassRecord>(object.objectClass));
}

ObjectDescription readObjectDescription(bool withClass, MarshalStream& stream) {
  std::array<TermWord, 4> parts{};
  readRootTerms(stream, std::span(parts).first(withClass ? 4 : 3));
  return {parts[0], parts[1], parts[2], parts[3]};
}

void writeField(MessageField field, const Message& message, MarshalStream& stream) {
  using enum MessageField;
  switch (field) {
    case None: return;
    case Index: return writeNumber(message.index, stream);
    case Home:
    case SenderHome: return writeNetworkSite(*message.home, stream);
    case Sender: return writeNetworkSite(*mySite, stream);
    case Other: return writeNetworkSite(*message.other, stream);
    case Number: return writeNumber(message.number, stream);
    case Flag: return writeNumber(message.flag, stream);
    case Credit: return writeNumber(message.credit, stream);
    case Value: return writeRootTerm(message.value, stream);
    case Object:
    case ObjectAndClass: return writeObjectDescription(message.object, field == ObjectAndClass, stream);
  }
}

// False for a value that is well formed but cannot be right.
bool readField(MessageField field, Message& message, MarshalStream& stream) {
  using enum MessageField;
  switch (field) {
    case None: break;
    case Index: message.index = readNumber(stream); break;
    case Home: message.home = readNetworkSite(stream); break;
    case SenderHome: return (message.home = readNetworkSite(stream)) == message.sender;
    case Sender: return readNetworkSite(stream) == message.sender;
    case Other: message.other = readNetworkSite(stream); break;
    case Number: message.number = readNumber(stream); break;
    case Flag: message.flag = readNumber(stream) != 0; break;
    case Credit:
      message.credit = static_cast<int32_t>(readNumber(stream));
      return message.credit >= 0 && message.credit <= FullCredit;
    case Value: message.value = readRootTerm(stream); break;
    case Object:
    case ObjectAndClass: message.object = readObjectDescription(field == ObjectAndClass, stream); break;
  }
  return true;
}

void writeMessage(const Message& message, NetworkMessageBuffer& buffer) {
  buffer.mayPreRegister = message.mayPreRegister;
  buffer.put(static_cast<uint8_t>(message.kind));
  writeTag(buffer, message.creditSite ? MarshalTag::Secondary : MarshalTag::Primary);
  if (message.creditSite) writeNetworkSite(*message.creditSite, buffer);
  for (const MessageField field : layoutOf(message.kind).fields) writeField(field, message, buffer);
}

// Only a peer that lies can make this site the destination.
bool isReachable(const Site* site) { return !site->isFailed() && !site->isOwn(); }

}  // namespace

std::string messageKindName(MessageKind kind) {
  const auto number = static_cast<uint8_t>(kind);
  return number < messageKindNames.size() ? std::string(messageKindNames[number]) : std::to_string(number);
}

bool isMessageKind(MessageKind kind) { return layoutOf(kind).hasRow; }

bool isPaidFor(MessageKind kind) {
  return std::ranges::count(layoutOf(kind).fields, MessageField::Credit) == 0;
}

bool readMessage(MarshalStream& stream, Message& message) {
  const MarshalTag marker = readTag(stream);
  if (marker == MarshalTag::Secondary) {
    message.creditSite = readNetworkSite(stream);
  } else if (marker != MarshalTag::Primary) {
    return false;
  }
  message.home = mySite;
  for (const MessageField field : layoutOf(message.kind).fields) {
    if (stream.isMalformed() || !readField(field, message, stream)) return false;
  }
  return !stream.isMalformed();
}

void sendMessage(Site* destination, const Message& message, std::unique_ptr<UnsentToken> token) {
  if (!isReachable(destination)) {
    if (token) deferTokenReturn(std::move(token));
    return;
  }
  NetworkMessageBuffer buffer(destination, FrameHeaderSize);
  writeMessage(message, buffer);
  if (config.kelmirMinimal && buffer.nogoods != atoms::nil) {
    QX_warning("send message '%s' contains nogoods: %s", messageKindName(message.kind).c_str(),
               qx_termToCString(buffer.nogoods));
  }
  siteConnectionOf(destination).send({buffer.finish(), std::move(token)});
}

void sendMessage(Site* destination, const Message& message) { sendMessage(destination, message, nullptr); }

TermWord sendMessageUnlessNogoods(Site* destination, const Message& message) {
  if (!isReachable(destination)) return atoms::nil;
  NetworkMessageBuffer buffer(destination, FrameHeaderSize);
  writeMessage(message, buffer);
  if (buffer.nogoods == atoms::nil) siteConnectionOf(destination).send({buffer.finish()});
  return buffer.nogoods;
}
