// Names of hosts, protocols and services. Any thread may call these, and they may take long.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HostEntry {
  std::string name;
  std::vector<std::string> aliases;
  std::vector<uint32_t> addresses;  // IPv4, in host byte order; at least one.
};

// A failure leaves one of the HostError numbers of os/errors.h.
std::optional<HostEntry> osGetHostByName(const char* name);
std::optional<HostEntry> osGetHostByAddress(uint32_t host);

// The name of this machine.
std::optional<std::string> osGetHostName();

std::optional<int> osGetProtocolByName(const char* name);

// The port, in host byte order.
std::optional<int> osGetServiceByName(const char* name, const char* protocol);
