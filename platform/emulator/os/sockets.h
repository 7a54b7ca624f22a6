// IPv4 sockets. They are descriptors of os/descriptors.h, where reading, writing and closing are.
// Any thread may call these. Failures follow os/errors.h; what is not a socket gives SocketErrorNotASocket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Both in host byte order.
struct SocketAddress {
  uint32_t host = 0;
  uint16_t port = 0;

  bool operator==(const SocketAddress&) const = default;
};

inline constexpr uint32_t AnyHost = 0;
inline constexpr uint32_t LoopbackHost = 0x7F000001;

// The dotted form of an address.
std::string osInetNtoa(uint32_t host);

// The address that a text gives in numbers, such as "127.0.0.1" or "127.1". The broadcast address counts as
// none.
std::optional<uint32_t> osInetAddr(const char* text);

enum class SocketType { Stream, Datagram };

int osSocket(SocketType type, int protocol = 0);
int osBind(int socket, SocketAddress address);
int osListen(int socket, int backlog);

// Gives the new socket, which is blocking whatever the listener is.
int osAccept(int socket, SocketAddress* peer = nullptr);

// A non-blocking socket fails with SocketErrorInProgress. Once it is writable, `osConnectResult` gives 0, or
// fails with the error that the connection met.
int osConnect(int socket, SocketAddress address);
int osConnectResult(int socket);

// `how` is 0 for receiving, 1 for sending and 2 for both.
int osShutdown(int socket, int how);

std::optional<SocketAddress> osLocalAddress(int socket);
std::optional<SocketAddress> osPeerAddress(int socket);

int osSetNonBlocking(int socket, bool on);
int osSetNoDelay(int socket);

// Lets a stream socket bind a port that only finished connections still hold. It leaves a datagram socket
// alone, for which the same option would let two sockets share a port.
int osAllowPortReuse(int socket);

enum MessageFlag : unsigned { MessageOutOfBand = 1, MessagePeek = 2 };

// Both give the count and never wait (see `osWouldBlock`).
ptrdiff_t osSend(int socket, const void* bytes, size_t size, unsigned flags,
                 std::optional<SocketAddress> destination = std::nullopt);
ptrdiff_t osReceive(int socket, void* buffer, size_t size, unsigned flags, SocketAddress& sender);
