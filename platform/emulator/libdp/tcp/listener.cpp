#include "libdp/tcp/listener.h"

#include "libdp/tcp/connection_cache.h"
#include "libdp/tcp/read_connection.h"
#include "os/clock.h"
#include "os/errors.h"
#include "os/lookups.h"
#include "os/processes.h"
#include "os/sockets.h"
#include "scheduler/io_handlers.h"
#include "support/diagnostics.h"

namespace {

constexpr uint16_t FirstPort = 9000;
constexpr uint16_t LastPort = 9490;

// A connection that finds the queue full is not lost: the kernels try it again, first after a second.
constexpr int Backlog = 5;

int tcpAcceptHandler(int listener, void* /*argument*/) {
  OwnedDescriptor socket(osAccept(listener));
  if (socket && connectionCache.admitsIncoming()) ReadConnection::greet(socket.release());
  return 0;
}

std::optional<uint32_t> hostAddress() {
  const std::optional<std::string> name = osGetHostName();
  if (!name) QX_error("createTcpPort");
  const std::optional<HostEntry> host = name ? osGetHostByName(name->c_str()) : std::nullopt;
  return host ? std::optional(host->addresses.front()) : std::nullopt;
}

// An error 2 in a bind is taken for a passing one; every other failure means that the port is taken.
constexpr int BindsOfOnePort = 10;

// Listens, and gives the port that the socket is bound to.
std::optional<uint16_t> listenOn(OwnedDescriptor socket) {
  // The port is ours, so the fault lies with the socket, and another port would fare no better.
  if (osListen(socket.get(), Backlog) < 0) {
    QX_error("listen %d\n", osLastError());
    return std::nullopt;
  }
  const std::optional<SocketAddress> bound = osLocalAddress(socket.get());
  if (!bound) {
    QX_error("getsockname %d\n", osLastError());
    return std::nullopt;
  }
  if (!setNonBlocking(socket.get())) return std::nullopt;
  installIoHandler(socket.release(), IoDirection::Read, tcpAcceptHandler, nullptr);
  return bound->port;
}

// Each failure costs one of the budget, but for the binds that try the same port again.
std::optional<uint16_t> createTcpPort() {
  uint16_t port = FirstPort;
  for (int budget = LastPort - FirstPort, binds = BindsOfOnePort; budget >= 0;) {
    OwnedDescriptor socket(osSocket(SocketType::Stream));
    if (!socket) {
      const int error = osLastError();
      if (error == SocketErrorNoBufferSpace) return std::nullopt;
      if (error != OsErrorInterrupted) return QX_error("system:socket %d\n", error), std::nullopt;
      --budget;
      continue;
    }
    if (osBind(socket.get(), {AnyHost, port}) == 0) return listenOn(std::move(socket));
    const int error = osLastError();
    socket.reset();
    if (error == OsErrorNoSuchFile && --binds > 0) continue;
    --budget;
    ++port;
    binds = BindsOfOnePort;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SiteIdentity> startTcpTransport() {
  const std::optional<uint32_t> address = hostAddress();
  const std::optional<uint16_t> port = address ? createTcpPort() : std::nullopt;
  if (!port) return std::nullopt;
  connectionCache.start();
  return SiteIdentity{*address, *port, static_cast<int32_t>(osTime()), osGetPid()};
}
