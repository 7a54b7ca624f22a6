// Whatever a peer says on a connection to this site is served or ends that connection, and leaves nothing
// open: no socket, no connection, and the process lives. The input is all that the peer writes after the
// present frame, its answer to the handshake first.
//
// The layer listens on every interface, so the target runs in a network namespace of its own, as the tests
// do.

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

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
  void hear(std::string_view bytes) {
    baseline_ = openDescriptors();
    const int peer = connectToSite();
    if (!runUntil([] { return connectionCache.countConnections() > 0; }, PatienceMs)) std::abort();
    for (size_t written = 0; written < bytes.size();) {
      const ssize_t count = send(peer, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
      if (count <= 0 && errno != EAGAIN && errno != EINTR) break;
      written += std::max<ssize_t>(count, 0);
      runUntilIdle();
    }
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

  bool isQuiet() const { return connectionCache.countConnections() == 0 && openDescriptors() == baseline_; }

  size_t baseline_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
  enterPrivateNetwork(*argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ListeningSite& site = *new ListeningSite;
  site.hear({reinterpret_cast<const char*>(data), size});
  return 0;
}
