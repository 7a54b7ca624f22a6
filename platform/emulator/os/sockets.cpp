#include "os/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "os/errors.h"
#include "os/posix.h"
#include "os/timer.h"

namespace {

// An address in the form that the system calls read and fill.
class HostAddress {
 public:
  explicit HostAddress(SocketAddress address = {}) {
    raw_.sin_family = AF_INET;
    raw_.sin_addr.s_addr = htonl(address.host);
    raw_.sin_port = htons(address.port);
  }

  sockaddr* get() { return reinterpret_cast<sockaddr*>(&raw_); }
  SocketAddress value() const { return {ntohl(raw_.sin_addr.s_addr), ntohs(raw_.sin_port)}; }

  socklen_t size = sizeof(sockaddr_in);

 private:
  sockaddr_in raw_{};
};

// A socket's number is its host descriptor, but only the table says that a number is a socket of ours.
template <typename Call>
auto socketCall(int socket, Call call) -> decltype(call()) {
  if (findDescriptor(socket).kind != DescriptorKind::Socket) return failWith(SocketErrorNotASocket);
  return systemCall(socketErrorOf, call);
}

std::optional<SocketAddress> addressBy(int socket, int (*query)(int, sockaddr*, socklen_t*)) {
  HostAddress address;
  if (socketCall(socket, [&] { return query(socket, address.get(), &address.size); }) < 0)
    return std::nullopt;
  return address.value();
}

// The value, which is never negative, or -1.
int readOption(int socket, int name) {
  int value = 0;
  socklen_t size = sizeof value;
  return socketCall(socket, [&] { return getsockopt(socket, SOL_SOCKET, name, &value, &size); }) < 0 ? -1
                                                                                                     : value;
}

int enableOption(int socket, int level, int name) {
  const int on = 1;
  return socketCall(socket, [&] { return setsockopt(socket, level, name, &on, sizeof on); });
}

int hostMessageFlags(unsigned flags) {
  return MSG_DONTWAIT | MSG_NOSIGNAL | (flags & MessageOutOfBand ? MSG_OOB : 0) |
         (flags & MessagePeek ? MSG_PEEK : 0);
}

}  // namespace

std::string osInetNtoa(uint32_t host) {
  const in_addr address{htonl(host)};
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &address, text, sizeof text);
}

std::optional<uint32_t> osInetAddr(const char* text) {
  const in_addr_t address = inet_addr(text);
  return address == INADDR_NONE ? std::nullopt : std::optional(ntohl(address));
}

int osSocket(SocketType type, int protocol) {
  const int hostType = (type == SocketType::Stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC;
  return enterDescriptor(DescriptorKind::Socket,
                         systemCall(socketErrorOf, [&] { return socket(AF_INET, hostType, protocol); }));
}

int osBind(int socket, SocketAddress address) {
  HostAddress local(address);
  return socketCall(socket, [&] { return bind(socket, local.get(), local.size); });
}

int osListen(int socket, int backlog) {
  return socketCall(socket, [&] { return listen(socket, backlog); });
}

int osAccept(int socket, SocketAddress* peer) {
  HostAddress remote;
  const int accepted =
      socketCall(socket, [&] { return accept4(socket, remote.get(), &remote.size, SOCK_CLOEXEC); });
  if (peer) *peer = remote.value();
  return enterDescriptor(DescriptorKind::Socket, accepted);
}

int osConnect(int socket, SocketAddress address) {
  const TimerPause pause;
  HostAddress remote(address);
  return socketCall(socket, [&] { return connect(socket, remote.get(), remote.size); });
}

int osConnectResult(int socket) {
  const int error = readOption(socket, SO_ERROR);
  return error > 0 ? failWith(socketErrorOf(error)) : error;
}

int osShutdown(int socket, int how) {
  static_assert(SHUT_RD == 0 && SHUT_WR == 1 && SHUT_RDWR == 2);
  return socketCall(socket, [&] { return shutdown(socket, how); });
}

std::optional<SocketAddress> osLocalAddress(int socket) { return addressBy(socket, getsockname); }
std::optional<SocketAddress> osPeerAddress(int socket) { return addressBy(socket, getpeername); }

int osSetNonBlocking(int socket, bool on) {
  int value = on;
  return socketCall(socket, [&] { return ioctl(socket, FIONBIO, &value); });
}

int osSetNoDelay(int socket) { return enableOption(socket, IPPROTO_TCP, TCP_NODELAY); }

int osAllowPortReuse(int socket) {
  const int type = readOption(socket, SO_TYPE);
  if (type < 0) return -1;
  return type == SOCK_STREAM ? enableOption(socket, SOL_SOCKET, SO_REUSEADDR) : 0;
}

ptrdiff_t osSend(int socket, const void* bytes, size_t size, unsigned flags,
                 std::optional<SocketAddress> destination) {
  HostAddress remote(destination.value_or(SocketAddress{}));
  return socketCall(socket, [&] {
    return sendto(socket, bytes, size, hostMessageFlags(flags), destination ? remote.get() : nullptr,
                  destination ? remote.size : 0);
  });
}

ptrdiff_t osReceive(int socket, void* buffer, size_t size, unsigned flags, SocketAddress& sender) {
  HostAddress remote;
  const ptrdiff_t count = socketCall(socket, [&] {
    return recvfrom(socket, buffer, size, hostMessageFlags(flags), remote.get(), &remote.size);
  });
  if (count < 0) return count;
  // A stream names no sender.
  sender = remote.size > 0 ? remote.value() : osPeerAddress(socket).value_or(SocketAddress{});
  return count;
}
