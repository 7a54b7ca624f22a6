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
  if (socket && connectionCache.acceptsConnections()) ReadConnection::greet(socket.release());
  return 0;
}

std::optional<uint32_t> hostAddress() {
  const std::optional<std::string> name = osGetHostName();
  if (!name) QX_error("createTcpPort");
  const std::optional<HostEntry> host = name ? osGetHostByName(name->c_str()) : std::nullopt;
  return host ? std::optional(host->addresses.front()) : std::nullopt;
}

std::optional<uint16_t> createTcpPort() {
  for (uint16_t port = FirstPort; port <= LastPort; ++port) {
    OwnedDescriptor socket(osSocket(SocketType::Stream));
    if (!socket) {
      if (osLastError() != SocketErrorNoBufferSpace) QX_error("system:socket %d\n", osLastError());
      break;
    }
    if (osBind(socket.get(), {AnyHost, port}) < 0) continue;
    // The port is ours, so the fault lies with the socket, and another port would fare no better.
    if (osListen(socket.get(), Backlog) < 0) {
      QX_error("listen %d\n", osLastError());
      break;
    }
    if (!setNonBlocking(socket.get())) break;
    installIoHandler(socket.release(), IoDirection::Read, tcpAcceptHandler, nullptr);
    return port;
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
