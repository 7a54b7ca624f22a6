/*
 * Connects, sends, and reads through one buffer, `unread_`, which carries bytes from one call to
 * the next. `readLine` takes lines off its front and leaves what came after them, so `saveRest`
 * starts with the body bytes that arrived together with the last header line. It must come last,
 * since it reads to the end of the input and closes the connection.
 */
#include "modules/url_transfer.h"

#include <algorithm>

#include "os/errors.h"
#include "os/files.h"
#include "os/lookups.h"
#include "os/sockets.h"

UrlcError reportFailure(const char* call, UrlcError error) {
  osPrintError(call);
  return error;
}

UrlcError UrlConnection::connect(const UrlRequest& request) {
  const std::optional<HostEntry> host = osGetHostByName(request.host.c_str());
  if (!host) return reportFailure("gethostbyname", UrlcError::SocketError);
  fd_.reset(osSocket(SocketType::Stream));
  if (!fd_) return reportFailure("socket", UrlcError::SocketError);
  if (osConnect(fd_.get(), {host->addresses[0], request.port}) < 0) {
    return reportFailure("connect", UrlcError::SocketError);
  }
  return UrlcError::None;
}

UrlcError UrlConnection::send(std::string_view text) {
  if (osWriteAll(fd_.get(), text.data(), text.size()) < 0)
    return reportFailure("write", UrlcError::SocketError);
  return UrlcError::None;
}

ptrdiff_t UrlConnection::readMore(size_t size) {
  const size_t held = unread_.size();
  unread_.resize(held + size);
  const ptrdiff_t count = osRead(fd_.get(), &unread_[held], size);
  unread_.resize(held + std::max<ptrdiff_t>(count, 0));
  if (count < 0) osPrintError("read");
  return count;
}

UrlcError UrlConnection::readLine(std::string& line) {
  size_t end;
  while ((end = unread_.find('\n')) == std::string::npos) {
    // Reads are capped at the room left, so the buffer meets MaxLine exactly, and `readMore` is
    // not asked for 0 bytes, whose count would look like the end of the input.
    if (unread_.size() == MaxLine) return UrlcError::StringTooLong;
    const ptrdiff_t count = readMore(MaxLine - unread_.size());
    if (count <= 0) return count == 0 ? UrlcError::ResponseError : UrlcError::SocketError;
  }
  line = unread_.substr(0, end);
  unread_.erase(0, end + 1);
  return UrlcError::None;
}

UrlcError UrlConnection::copyRest(int file, uint64_t promisedSize) {
  constexpr size_t ChunkSize = 64 * 1024;
  uint64_t size = 0;
  ptrdiff_t count;
  do {
    if (osWriteAll(file, unread_.data(), unread_.size()) < 0)
      return reportFailure("write", UrlcError::FileError);
    size += unread_.size();
    unread_.clear();
  } while ((count = readMore(ChunkSize)) > 0);
  if (count < 0) return UrlcError::SocketError;
  // More than was promised passes, and a promise of 0 checks nothing.
  return size < promisedSize ? UrlcError::ResponseError : UrlcError::None;
}

UrlcError UrlConnection::saveRest(const char* localPath, uint64_t promisedSize) {
  const int file = osOpen(localPath, OpenWriteOnly | OpenCreate | OpenExclusive, 0600);
  // Returns before the unlink below, since a file that was there already is not ours to remove.
  if (file < 0) return reportFailure("open", UrlcError::FileError);
  UrlcError result = copyRest(file, promisedSize);
  fd_.reset();
  // Closing can report a write that failed late; an earlier error is kept.
  if (osClose(file) < 0 && result == UrlcError::None) result = reportFailure("write", UrlcError::FileError);
  if (result != UrlcError::None) osUnlink(localPath);
  return result;
}
