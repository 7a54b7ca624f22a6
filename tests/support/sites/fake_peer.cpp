/*
 * Builds the frames of the sites' protocol byte by byte and plays one end of it over loopback
 * sockets. The free functions give strings, which Socket carries unchanged and FakePeer joins into
 * the two handshakes. Its own messages leave through `out` and those of the site arrive through
 * `in`, so each direction has a connection of its own. send() and nextMessage() open theirs on
 * first use.
 */
#include "tests/support/sites/fake_peer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

constexpr int PatienceMs = std::chrono::milliseconds(TestPatience).count();
// A tag byte and three words of four bytes: length, message number and acknowledged number.
constexpr size_t HeaderSize = 13;

void require(bool isTrue, const char* what) {
  if (!isTrue) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// read() returns a short string at the end of the stream, which becomes an exception here.
uint32_t wordAt(const std::string& bytes, size_t offset) {
  require(bytes.size() >= offset + 4, "the stream has ended");
  uint32_t value = 0;
  std::memcpy(&value, &bytes[offset], sizeof value);
  return value;
}

// `attach` is bind or connect, which take the same arguments. If socket() fails, attach fails too,
// on descriptor -1, so one check covers both.
Socket open(uint16_t port, int (*attach)(int, const sockaddr*, socklen_t)) {
  Socket made(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  setsockopt(made.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(made.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
  require(attach(made.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "no socket");
  return made;
}

}  // namespace

std::string hex(std::string_view digits) {
  std::string bytes;
  for (size_t at = 0; at < digits.size(); at += 3) {
    bytes += static_cast<char>(std::stoi(std::string(digits.substr(at, 2)), nullptr, 16));
  }
  return bytes;
}

std::string toHex(std::string_view bytes) {
  constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : bytes) text += {' ', Digits[byte / 16], Digits[byte % 16]};
  return text.erase(0, 1);
}

// Lowest group first, with the top bit set on all but the last: 300 gives ac 02.
std::string number(uint32_t value) {
  return value < 128 ? std::string(1, static_cast<char>(value))
                     : static_cast<char>(value | 128) + number(value >> 7);
}

std::string word(uint32_t value) { return {reinterpret_cast<const char*>(&value), sizeof value}; }

// The length counts the header too: a body of 4 bytes gives 17. In answer() it counts the body
// alone.
std::string frame(char tag, uint32_t messageNumber, uint32_t acknowledged, const std::string& body) {
  return tag + word(HeaderSize + body.size()) + word(messageNumber) + word(acknowledged) + body;
}

// Seven digits to base 32, lowest first, each in the upper five bits of its byte: 33 gives 03 08
// 08 and five zero bytes.
std::string ack(uint32_t messageNumber) {
  std::string bytes = "\3";
  for (int digit = 0; digit < 7; ++digit, messageNumber /= 32)
    bytes += static_cast<char>(messageNumber % 32 * 8);
  return bytes;
}

std::string portSend(uint32_t value) { return hex("01 1d 00 01") + number(value); }

// `old` takes the descriptor held so far and closes it on return; `other` is left with -1.
Socket& Socket::operator=(Socket&& other) noexcept {
  Socket old(std::move(*this));
  std::swap(fd_, other.fd_);
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) close(fd_);
}

Socket Socket::listenOn(uint16_t port) {
  Socket listener = open(port, bind);
  require(listen(listener.fd_, SOMAXCONN) == 0, "listen");
  return listener;
}

Socket Socket::connectTo(uint16_t port) { return open(port, ::connect); }

Socket Socket::accept() const {
  require(isReadable(PatienceMs), "nobody connects");
  return Socket(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

// Also true at the end of the stream, where recv then returns 0.
bool Socket::isReadable(int timeoutMs) const {
  pollfd request{fd_, POLLIN, 0};
  return poll(&request, 1, timeoutMs) > 0;
}

// The other side may have closed, which a later read will show.
void Socket::write(std::string_view bytes) const { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

void Socket::trickle(std::string_view bytes) const {
  for (const char& byte : bytes) {
    write({&byte, 1});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string Socket::read(size_t count) const {
  std::string bytes(count, '\0');
  for (size_t done = 0; done < count;) {
    require(isReadable(PatienceMs), "nothing arrives");
    const ssize_t size = recv(fd_, &bytes[done], count - done, 0);
    if (size <= 0) return bytes.substr(0, done);
    done += size;
  }
  return bytes;
}

std::string Socket::readFrame() const {
  const std::string header = read(HeaderSize);
  return header + read(wordAt(header, 1) - HeaderSize);
}

FakePeer::FakePeer(const Ticket& site, Ticket ticket)
    : ticket(ticket), listener(Socket::listenOn(ticket.port)), site_(site) {}

std::string FakePeer::present() const { return '\6' + word(ticket.timeStamp) + word(3) + "1#5"; }

std::string FakePeer::answer(char tag, uint32_t lastSent, uint32_t ackInterval) const {
  const std::string body = number(lastSent) + number(ackInterval) + ticket.bytes();
  return tag + word(body.size()) + body;
}

// The site presents itself first, in 12 bytes: a tag, two words and three characters of version.
// Replacing `out` closes the earlier connection, and the next message is number 1 again.
Socket& FakePeer::connect(const std::string& answerFrame) {
  Socket socket = Socket::connectTo(site_.port);
  require(socket.read(12).size() == 12, "no present frame");
  socket.write(answerFrame.empty() ? answer() : answerFrame);
  lastSent_ = 0;
  return out = std::move(socket);
}

Socket& FakePeer::accept() {
  in = listener.accept();
  // The accepting side speaks first. The answer is then read by its length, after a tag and a
  // word, and dropped.
  in.write(present());
  in.read(wordAt(in.read(5), 1));
  return in;
}

void FakePeer::send(const std::string& message) {
  if (out.fd() < 0) connect();
  out.write(frame(7, ++lastSent_, 0, message));
}

std::string FakePeer::nextMessage() {
  if (in.fd() < 0) accept();
  return in.readFrame().substr(HeaderSize);
}
