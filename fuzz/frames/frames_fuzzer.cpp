// Whatever a peer says on a connection to this site is served or ends that connection, and leaves nothing
// open: no socket, no connection, and the process lives.
//
// The input is all that the peer writes after the present frame, its answer to the handshake first. Or,
// after an odd first byte, it is messages, each after a byte with its length: then the target frames them,
// answers for the peer and closes in good order, so that the fuzzer spends its time on messages and the peer
// lives on into the next input.
//
// The layer listens on every interface, so the target runs in a network namespace of its own, as the tests
// do.

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libdp/layer.h"
#include "libdp/site.h"
#include "libdp/tcp/connection_cache.h"
#include "support/diagnostics.h"
#include "tests/support/machine/test_machine.h"

namespace {

constexpr char InnerRunVariable[] = "QX_FUZZ_IN_PRIVATE_NETWORK";
constexpr int SkippedStatus = 77;
constexpr int64_t PatienceMs = 5000;

[[noreturn]] void skipOrFail(const char* reason) {
  std::fprintf(stderr, "%s: %s\n", std::getenv("CI") ? "failed" : "skipped", reason);
  std::exit(std::getenv("CI") ? EXIT_FAILURE : SkippedStatus);
}

bool bringLoopbackUp() {
  const int control = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
  request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  const bool isUp = control >= 0 && ioctl(control, SIOCSIFFLAGS, &request) == 0;
  if (control >= 0) close(control);
  return isUp;
}

// Runs the whole program again inside, with the same arguments.
void enterPrivateNetwork(char** argv) {
  if (std::getenv(InnerRunVariable)) {
    constexpr std::string_view HostName = "localhost";
    if (sethostname(HostName.data(), HostName.size()) != 0 || !bringLoopbackUp())
      skipOrFail("cannot set up the private network");
    return;
  }
  if (std::system("unshare -run true >/dev/null 2>&1") != 0) skipOrFail("no network namespaces");
  setenv(InnerRunVariable, "1", 1);
  std::vector<char*> command{const_cast<char*>("unshare"), const_cast<char*>("-run")};
  static std::string self = std::filesystem::read_symlink("/proc/self/exe");
  command.push_back(self.data());
  for (char** argument = argv + 1; *argument; ++argument) command.push_back(*argument);
  command.push_back(nullptr);
  execvp(command[0], command.data());
  skipOrFail("cannot run unshare");
}

size_t openDescriptors() {
  const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return std::distance(begin(entries), end(entries));
}

std::string number(uint32_t value) {
  std::string bytes;
  for (; value >= 0x80; value >>= 7) bytes += static_cast<char>(value | 0x80);
  return bytes + static_cast<char>(value);
}

std::string word(uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift);
  return bytes;
}

// A site as a message names it, without the tag.
std::string siteBytes(const SiteIdentity& site) {
  return number(site.address) + static_cast<char>(site.port) + static_cast<char>(site.port >> 8) +
         number(site.timeStamp) + number(site.pid);
}

std::string frame(char tag, uint32_t messageNumber, std::string_view body = {}) {
  return tag + word(13 + body.size()) + word(messageNumber) + word(0) + std::string(body);
}

// A peer whose messages name it as the first of these. Whenever it has failed, a later process takes its
// place, with an identity of the same length, so that the messages around it keep their sizes.
class Peer {
 public:
  std::string speak(std::string_view messages) {
    if (findOrCreateSite(identity_)->isFailed()) identity_ = successor(identity_);
    const std::string site = siteBytes(identity_);
    const std::string answer = number(0) + number(10000) + '\x1f' + site;
    std::string stream = '\x08' + word(answer.size()) + answer;
    uint32_t count = 0;
    const std::string placeholder = siteBytes(Placeholder);
    while (!messages.empty()) {
      const size_t size = std::min<size_t>(static_cast<uint8_t>(messages[0]), messages.size() - 1);
      std::string message(messages.substr(1, size));
      for (size_t at = message.find(placeholder); at != message.npos; at = message.find(placeholder, at + 1))
        message.replace(at, site.size(), site);
      stream += frame('\x07', ++count, message);
      messages.remove_prefix(1 + size);
    }
    return stream + frame('\0', count);
  }

  static constexpr SiteIdentity Placeholder{0x7f000001, 9400, 1000, 77};

 private:
  static SiteIdentity successor(SiteIdentity site) {
    constexpr int32_t LastTimeOfTwoBytes = 0x3fff;
    if (site.timeStamp++ < LastTimeOfTwoBytes) return site;
    return {site.address, static_cast<uint16_t>(site.port + 1), Placeholder.timeStamp, site.pid};
  }

  SiteIdentity identity_ = Placeholder;
};

class ListeningSite : public TestMachine {
 public:
  ListeningSite() {
    diagnosticHooks.interrupt = nullptr;
    dpEnsureStarted();
    if (!dpHasTransport()) std::abort();
    runUntilIdle();
  }

  // As a peer that has connected, said its piece and gone. The fuzzer may have opened descriptors of its own
  // since the last input.
  void hear(std::string_view bytes, bool closes = false) {
    baseline_ = openDescriptors();
    reply_.clear();
    const int peer = connectToSite();
    if (!runUntil([] { return connectionCache.countConnections() > 0; }, PatienceMs)) std::abort();
    for (size_t written = 0; written < bytes.size();) {
      const ssize_t count = send(peer, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
      if (count <= 0 && errno != EAGAIN && errno != EINTR) break;
      written += std::max<ssize_t>(count, 0);
      runUntilIdle();
    }
    if (closes && !runUntil([&] { return hasClosed(peer); }, PatienceMs)) std::abort();
    close(peer);
    if (!runUntil([this] { return isQuiet(); }, PatienceMs)) {
      std::fprintf(stderr, "left open: %zu connections, %zu descriptors instead of %zu\n",
                   connectionCache.countConnections(), openDescriptors(), baseline_);
      std::abort();
    }
    if (qx_heapKilobytesInUse() > 64 * 1024) collect();
  }

 private:
  int connectToSite() const {
    const int peer = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(mySite->identity.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
      std::abort();
    return peer;
  }

  // The site has acknowledged the close frame, or ended the connection.
  bool hasClosed(int peer) {
    char buffer[4096];
    for (;;) {
      const ssize_t count = recv(peer, buffer, sizeof buffer, 0);
      if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) return true;
      if (count < 0) return hasCloseAcknowledgement();
      reply_.append(buffer, count);
    }
  }

  // After the present frame come control bytes, of which an acknowledgement takes eight.
  bool hasCloseAcknowledgement() const {
    constexpr size_t PresentSize = 12;
    constexpr char Ack = 3, CloseAck = 2;
    for (size_t at = PresentSize; at < reply_.size(); at += reply_[at] == Ack ? 8 : 1) {
      if (reply_[at] == CloseAck) return true;
    }
    return false;
  }

  bool isQuiet() const { return connectionCache.countConnections() == 0 && openDescriptors() == baseline_; }

  size_t baseline_ = 0;
  std::string reply_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
  enterPrivateNetwork(*argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ListeningSite& site = *new ListeningSite;
  static Peer& peer = *new Peer;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input[0] % 2 == 1) {
    site.hear(peer.speak(input.substr(1)), true);
  } else {
    site.hear(input);
  }
  return 0;
}
