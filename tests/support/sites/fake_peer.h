// A site made of raw sockets, which says whatever bytes a test wants. It shares no code with the layer. Every
// wait has a time limit, whose expiry throws.
#pragma once

#include <optional>

#include "tests/support/sites/site_process.h"

// "06 1d" is two bytes, and the other way round.
std::string hex(std::string_view digits);
std::string toHex(std::string_view bytes);

// In groups of seven bits, and in four bytes.
std::string number(uint32_t value);
std::string word(uint32_t value);

std::string frame(char tag, uint32_t messageNumber, uint32_t acknowledged, const std::string& body = "");
std::string ack(uint32_t messageNumber);

// A port_send of a small integer to a ticket's port.
std::string portSend(uint32_t value);

class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  Socket(Socket&& other) noexcept { std::swap(fd_, other.fd_); }
  Socket& operator=(Socket&& other) noexcept;
  ~Socket();

  // Both on the loopback address.
  static Socket listenOn(uint16_t port);
  static Socket connectTo(uint16_t port);
  Socket accept() const;

  int fd() const { return fd_; }
  bool isReadable(int timeoutMs = 0) const;

  // The second gives each byte a segment of its own.
  void write(std::string_view bytes) const;
  void trickle(std::string_view bytes) const;

  // Fewer bytes at the end of the stream.
  std::string read(size_t count) const;
  std::string readFrame() const;
  bool isAtEnd() const { return read(1).empty(); }

 private:
  int fd_ = -1;
};

class FakePeer {
 public:
  explicit FakePeer(const Ticket& site, Ticket ticket = {9400, 1000, 77});

  // The frames of the handshake.
  std::string present() const;
  std::string answer(char tag = 8, uint32_t lastSent = 0, uint32_t ackInterval = 10000) const;

  // Each opens a connection with the whole handshake, and makes it the one in use.
  Socket& connect(const std::string& answerFrame = "");
  Socket& accept();

  // Numbered. These open a connection if there has been none.
  void send(const std::string& message);
  std::string nextMessage();

  const Ticket ticket;
  Socket listener;
  Socket out;  // Its own messages go here.
  Socket in;

 private:
  Ticket site_;
  uint32_t lastSent_ = 0;
};
