// All traffic with one peer: at most one connection each way. The frames of each carry the acknowledgements
// for the other.
#pragma once

#include "libdp/tcp/write_connection.h"

class ReadConnection;

class SiteConnection {
 public:
  explicit SiteConnection(Site* site) : site(site) {}

  void send(TcpMessage message);
  size_t queuedBytes() const { return writer_ ? writer_->queuedBytes() : 0; }

  void acceptAck(uint32_t number) {
    if (writer_) writer_->acceptAck(number);
  }

  // For the header of an outgoing frame.
  uint32_t ackNumberFor();

  // The incoming connection has gone, if it is the one of this object: so the site is free to go once
  // nothing else uses it. After a close in good order the peer counts from 1 again. This may destroy the
  // object.
  void endReading(const ReadConnection* connection, bool peerCountsAgain);

  Site* const site;
  ReadConnection* reader = nullptr;
  uint32_t lastReceivedNumber = 0;
  bool isTempFailed = false;  // From a handshake that failed to the next that succeeds.

 private:
  friend void destroySiteConnection(Site* site);

  std::unique_ptr<WriteConnection> writer_;
};

// Of another site that has not failed, or has done so since the last safe point.
SiteConnection& siteConnectionOf(Site* site);

// For a site that has failed, at a safe point.
void destroySiteConnection(Site* site);
