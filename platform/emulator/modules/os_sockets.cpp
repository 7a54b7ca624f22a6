#include "modules/os_module.h"
#include "modules/os_support.h"
#include "os/errors.h"
#include "os/lookups.h"
#include "os/sockets.h"

namespace {

constexpr Keyword<SocketType> SocketTypes[] = {{"SOCK_STREAM", SocketType::Stream},
                                               {"SOCK_DGRAM", SocketType::Datagram}};

constexpr Keyword<unsigned> MessageFlags[] = {{"MSG_OOB", MessageOutOfBand}, {"MSG_PEEK", MessagePeek}};

// Every builtin that takes these flags has them third.
constexpr int FlagsArgument = 2;

Expected<unsigned> messageFlags(const Args& args) {
  QX_EXPECT(list, atomList(args, FlagsArgument));
  return keywordBits(list, MessageFlags, NoArgument, "enum(MSG_OOB MSG_PEEK)");
}

const char* hostErrorText(int code) {
  switch (code) {
    case HostErrorNotFound: return "No such host is known.";
    case HostErrorTryAgain: return "Retry later again.";
    case HostErrorNoRecovery: return "Unexpected non-recoverable server failure.";
    default: return "Hostname lookup failure.";
  }
}

Expected<HostEntry> lookUpHost(const std::string& name) {
  std::optional<HostEntry> entry = osGetHostByName(name.c_str());
  if (!entry) return raiseOsError("gethostbyname", osLastError(), hostErrorText(osLastError()), "host");
  return std::move(*entry);
}

// Cut to 16 bits, a number out of range would name somebody else's port.
Expected<SocketAddress> addressFor(const char* call, uint32_t host, int port) {
  if (port < 0 || port > UINT16_MAX) {
    return raiseOsError(call, SocketErrorInvalidArgument, osErrorText(SocketErrorInvalidArgument));
  }
  return SocketAddress{host, static_cast<uint16_t>(port)};
}

Expected<SocketAddress> addressFor(const char* call, const std::string& host, int port) {
  QX_EXPECT(entry, lookUpHost(host));
  return addressFor(call, entry.addresses[0], port);
}

std::string nameOfHost(uint32_t host) {
  const std::optional<HostEntry> entry = osGetHostByAddress(host);
  return entry ? entry->name : osInetNtoa(host);
}

Expected<TermWord> send(const char* call, int socket, TermWord data, unsigned flags,
                        std::optional<SocketAddress> destination) {
  QX_EXPECT(converted, vsToBuffer(data));
  const std::string_view text = converted.text;
  QX_EXPECT(count, writtenCount(call, osSend(socket, text.data(), text.size(), flags, destination)));
  TermWord rest = converted.rest;
  if (count < text.size())
    rest = qx_makeHashPair(qx_makeString(text.substr(count)), rest ? rest : atoms::nil);
  return writeResult(count, converted, rest);
}

// A builtin that passes a socket and a number on.
BuiltinStatus callWithNumber(const Args& args, const char* call, int (*function)(int socket, int number)) {
  QX_EXPECT(socket, toplevelDescriptor(args));
  QX_EXPECT(number, args.intValue(1));
  return checkCall(call, function(socket, number));
}

}  // namespace

// OS.socket(Domain Type Protocol ?Socket)
BuiltinStatus BIosSocket(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(requireToplevel());
  QX_EXPECT(domain, args.atom(0));
  QX_EXPECT(typeName, args.atom(1));
  QX_EXPECT(protocolName, osText(args[2]));
  if (domain != qx_atomFromString("PF_INET")) return raiseTypeError(0, "enum(PF_UNIX PF_INET)");
  QX_EXPECT(type, keywordValue(typeName, SocketTypes, 1, "enum(SOCK_STREAM SOCK_DGRAM)"));
  const std::optional<int> protocol = protocolName.empty() ? 0 : osGetProtocolByName(protocolName.c_str());
  if (!protocol) return raiseTypeError(2, "enum protocol");
  const int socket = osSocket(type, *protocol);
  QX_TRY(checkCall("socket", socket));
  return args.intResult(3, socket);
}

BuiltinStatus BIosBind(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(socket, toplevelDescriptor(args));
  QX_EXPECT(port, args.intValue(1));
  QX_EXPECT(address, addressFor("bind", AnyHost, port));
  // On the platform, a server can have its port back as soon as it has closed it.
  QX_TRY(checkCall("bind", osAllowPortReuse(socket)));
  return checkCall("bind", osBind(socket, address));
}

BuiltinStatus BIosGetSockName(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(socket, args.intValue(0));
  const std::optional<SocketAddress> address = osLocalAddress(socket);
  return address ? args.intResult(1, address->port) : raiseOsError("getsockname");
}

BuiltinStatus BIosListen(TermWord* x, const int* locations) {
  return callWithNumber({x, locations}, "listen", osListen);
}

BuiltinStatus BIosShutDown(TermWord* x, const int* locations) {
  return callWithNumber({x, locations}, "shutdown", osShutdown);
}

BuiltinStatus BIosConnect(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(socket, args.intValue(0));
  QX_EXPECT(host, osText(args[1]));
  QX_EXPECT(port, args.intValue(2));
  QX_EXPECT(address, addressFor("connect", host, port));
  return checkCall("connect", osConnect(socket, address));
}

// OS.accept(Socket ?Host ?Port ?NewSocket)
BuiltinStatus BIosAccept(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(socket, toplevelDescriptor(args));
  SocketAddress peer;
  const int accepted = osAccept(socket, &peer);
  QX_TRY(checkCall("accept", accepted));
  args.result(1, qx_makeString(peer.host == LoopbackHost ? "localhost" : nameOfHost(peer.host)));
  args.intResult(2, peer.port);
  return args.intResult(3, accepted);
}

// OS.send(Socket Data Flags ?Result)
BuiltinStatus BIosSend(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(socket, toplevelDescriptor(args));
  QX_EXPECT(data, args.value(1));
  QX_EXPECT(flags, messageFlags(args));
  QX_TRY(requireReady(socket, IoDirection::Write));
  QX_EXPECT(result, send("send", socket, data, flags, std::nullopt));
  return args.result(3, result);
}

// OS.sendTo(Socket Data Flags Host Port ?Result)
BuiltinStatus BIosSendTo(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(socket, toplevelDescriptor(args));
  QX_EXPECT(data, args.value(1));
  QX_TRY(atomList(args, FlagsArgument).status);
  QX_EXPECT(host, osText(args[3]));
  QX_EXPECT(port, args.intValue(4));
  QX_EXPECT(flags, messageFlags(args));
  QX_TRY(requireReady(socket, IoDirection::Write));
  QX_EXPECT(destination, addressFor("sendto", host, port));
  QX_EXPECT(result, send("sendto", socket, data, flags, destination));
  return args.result(5, result);
}

// OS.receiveFrom(Socket Max Flags ?Head Tail ?Host ?Port ?Count)
BuiltinStatus BIosReceiveFrom(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(socket, toplevelDescriptor(args));
  QX_EXPECT(limit, readLimit(args, 1));
  QX_EXPECT(flags, messageFlags(args));
  const ReadBuffer buffer(limit);
  SocketAddress sender;
  ptrdiff_t count;
  // Readiness says nothing of urgent data, so asking for that again could go on for ever.
  do {
    QX_TRY(requireReady(socket, IoDirection::Read));
    count = osReceive(socket, buffer.data(), buffer.size(), flags, sender);
  } while (count < 0 && osWouldBlock() && !(flags & MessageOutOfBand));
  QX_TRY(checkCall("recvfrom", count));
  QX_TRY(unifyAtOnce(args[3], buffer.toString(count, args[4])));
  args.result(5, qx_makeString(nameOfHost(sender.host)));
  args.intResult(6, sender.port);
  return args.intResult(7, count);
}

BuiltinStatus BIosGetHostByName(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(name, toplevelText(args));
  QX_EXPECT(entry, lookUpHost(name));
  std::vector<std::string> addresses;
  for (const uint32_t address : entry.addresses) addresses.push_back(osInetNtoa(address));
  return args.result(1,
                     makeNamedRecord("hostent", {{"name", qx_makeString(entry.name)},
                                                 {"aliases", qx_listReverse(makeStringList(entry.aliases))},
                                                 {"addrList", qx_listReverse(makeStringList(addresses))}}));
}

BuiltinStatus BIosGetServByName(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(name, toplevelText(args));
  QX_EXPECT(protocol, osText(args[1]));
  const std::optional<int> port = osGetServiceByName(name.c_str(), protocol.c_str());
  return port ? args.intResult(2, *port) : args.boolResult(2, false);
}
