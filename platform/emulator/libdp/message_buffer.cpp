#include "libdp/message_buffer.h"

namespace {

// Most messages fit.
constexpr size_t FirstSize = 128;

}  // namespace

NetworkMessageBuffer::NetworkMessageBuffer(Site* destination, size_t headerSize)
    : destination(destination), bytes_(FirstSize, '\0') {
  openWindowAt(headerSize);
}

std::string NetworkMessageBuffer::finish() {
  bytes_.resize(cursor() - data());
  return std::move(bytes_);
}

void NetworkMessageBuffer::spill() {
  const size_t used = bytes_.size();
  bytes_.resize(2 * used);
  openWindowAt(used);
}

void NetworkMessageBuffer::openWindowAt(size_t used) { setWindow(data() + used, data() + bytes_.size()); }
