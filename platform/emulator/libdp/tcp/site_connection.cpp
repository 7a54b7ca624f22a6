#include "libdp/tcp/site_connection.h"

#include <utility>

#include "libdp/tcp/read_connection.h"

void SiteConnection::send(TcpMessage message) {
  if (!writer_) writer_ = std::make_unique<WriteConnection>(*this);
  writer_->send(std::move(message));
}

// Also while the incoming connection closes: the peer counts from 1 again only once it has closed, and 0
// would tell it that nothing has arrived.
uint32_t SiteConnection::ackNumberFor() {
  if (reader) reader->noteAcknowledged();
  return lastReceivedNumber;
}

void SiteConnection::endReading(const ReadConnection* connection, bool peerCountsAgain) {
  if (reader != connection) return;
  reader = nullptr;
  if (peerCountsAgain) lastReceivedNumber = 0;
  if (!writer_) site->connection.reset();
}

SiteConnection& siteConnectionOf(Site* site) {
  if (!site->connection) site->connection = std::make_unique<SiteConnection>(site);
  return *site->connection;
}

void destroySiteConnection(Site* site) {
  SiteConnection* link = site->connection.get();
  if (!link) return;
  if (ReadConnection* reader = std::exchange(link->reader, nullptr)) reader->discard();
  link->writer_.reset();
  site->connection.reset();
}
