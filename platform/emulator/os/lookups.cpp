/*
 * Queries the C library's databases of hosts, protocols and services through their reentrant
 * functions, and copies what is needed into values of its own. `Lookup` supplies the result
 * arguments and the buffer for a query, and the functions below pass them on with the name or
 * address. Host lookups also translate the separate error number that the library gives them.
 */
#include "os/lookups.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "os/errors.h"
#include "os/posix.h"

namespace {

// An entry of one of the C library's databases, with the storage that its texts lie in.
template <typename Entry>
class Lookup {
 public:
  // ERANGE means that the buffer was too small, so it doubles from 1024 to 2048, 4096 and so on
  // until the answer fits. Any other result ends the loop, and `found_` stays null if there is no
  // entry.
  template <typename Query>
  explicit Lookup(Query query) {
    while (query(&entry_, storage_.data(), storage_.size(), &found_) == ERANGE) {
      storage_.resize(storage_.size() * 2);
    }
  }

  explicit operator bool() const { return found_ != nullptr; }
  const Entry* operator->() const { return found_; }

 private:
  Entry entry_{};
  // Points at `entry_`, whose own pointers lead into `storage_`. A copied `Lookup` would still
  // refer to the first one, so use it in place and copy the texts out before it ends.
  Entry* found_ = nullptr;
  std::vector<char> storage_ = std::vector<char>(1024);
};

template <typename Query>
std::optional<HostEntry> lookUpHost(Query query) {
  int hostError = 0;
  const Lookup<hostent> found([&](auto... results) { return query(results..., &hostError); });
  // An entry without an address counts as a failure, so a result has at least one.
  if (!found || !found->h_addr_list[0]) {
    const bool known = hostError >= HOST_NOT_FOUND && hostError <= NO_DATA;
    // With HOST_NOT_FOUND as 1, NO_DATA, which is 4, becomes 11001 + 4 - 1 = 11004. A value
    // outside that range becomes 11003.
    failWith(known ? HostErrorNotFound + hostError - HOST_NOT_FOUND : HostErrorNoRecovery);
    return std::nullopt;
  }
  HostEntry entry{found->h_name, {}, {}};
  for (char** alias = found->h_aliases; *alias; ++alias) entry.aliases.emplace_back(*alias);
  for (char** address = found->h_addr_list; *address; ++address) {
    uint32_t host = 0;
    std::memcpy(&host, *address, sizeof host);
    entry.addresses.push_back(ntohl(host));
  }
  return entry;
}

}  // namespace

std::optional<HostEntry> osGetHostByName(const char* name) {
  return lookUpHost([&](auto... results) { return gethostbyname_r(name, results...); });
}

std::optional<HostEntry> osGetHostByAddress(uint32_t host) {
  const in_addr address{htonl(host)};
  return lookUpHost(
      [&](auto... results) { return gethostbyaddr_r(&address, sizeof address, AF_INET, results...); });
}

std::optional<std::string> osGetHostName() {
  // The extra byte leaves room for the terminating zero after a name of the greatest length.
  char name[HOST_NAME_MAX + 1] = {};
  if (fileCall([&] { return gethostname(name, sizeof name); }) < 0) return std::nullopt;
  return name;
}

std::optional<int> osGetProtocolByName(const char* name) {
  const Lookup<protoent> found([&](auto... results) { return getprotobyname_r(name, results...); });
  if (!found) return std::nullopt;
  return found->p_proto;
}

std::optional<int> osGetServiceByName(const char* name, const char* protocol) {
  const Lookup<servent> found([&](auto... results) { return getservbyname_r(name, protocol, results...); });
  if (!found) return std::nullopt;
  // `s_port` is an `int` that holds a 16-bit number in network order, so it is narrowed before the
  // swap. On a little-endian host port 80 arrives as 20480.
  return ntohs(static_cast<uint16_t>(found->s_port));
}
