// The marshal streams of messages. Each knows the site at the other end, which is what allows references to
// entities in it. The distribution hooks are given no other kind of stream that they would write to or read.
#pragma once

#include <string>

#include "libdp/site.h"
#include "terms/marshal_stream.h"

// Writes one frame, in one piece.
class NetworkMessageBuffer final : public MarshalStream {
 public:
  // The first `headerSize` bytes are left for the transport to fill.
  NetworkMessageBuffer(Site* destination, size_t headerSize);

  static NetworkMessageBuffer& from(MarshalStream* stream) {
    return *static_cast<NetworkMessageBuffer*>(stream);
  }

  bool allowsVariables() const override { return true; }

  // The frame. Nothing more may be written.
  std::string finish();

  Site* const destination;

  // Whether a variable's manager may register the destination itself instead of waiting to be asked.
  bool mayPreRegister = true;

 private:
  void spill() override;
  void openWindowAt(size_t used);
  uint8_t* data() { return reinterpret_cast<uint8_t*>(bytes_.data()); }

  std::string bytes_;
};

class ReceivedMessage final : public MemoryReadStream {
 public:
  using MemoryReadStream::MemoryReadStream;

  bool allowsVariables() const override { return true; }
};
