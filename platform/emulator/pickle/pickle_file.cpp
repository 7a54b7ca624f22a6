#include "pickle/pickle_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/pickle_format.h"
#include "os/errors.h"
#include "os/files.h"

namespace {

// zlib closes the descriptor that it is given, so it gets one of its own.
gzFile openGzip(int fd, const std::string& mode) {
  const int native = osDuplicateNative(fd);
  return native < 0 ? nullptr : gzdopen(native, mode.c_str());
}

}  // namespace

bool isValidPickleHeader(std::string_view header) {
  return header.size() <= MaxPickleHeaderBytes && header.find(PickleMagic) == header.npos &&
         !header.ends_with(PickleMagic.front());
}

FileSink::~FileSink() {
  if (gzip_) gzclose(gzip_);
  if (removeOnDrop_ && osIsPlainFile(path_.c_str())) osUnlink(path_.c_str());
}

bool FileSink::check(bool succeeded) {
  if (!succeeded) error_ = osErrorText(osLastError());
  return succeeded;
}

bool FileSink::checkZlib(bool succeeded) {
  if (!succeeded) error_ = std::strerror(errno);
  return succeeded;
}

bool FileSink::open() {
  if (path_ == StandardStreamPath) {
    fd_.reset(StandardOutput);
    return true;
  }
  // The system would take the text before a zero byte for the whole path, and overwrite another file.
  if (path_.find('\0') != path_.npos) {
    error_ = osErrorText(OsErrorInvalidArgument);
    return false;
  }
  fd_.reset(osOpen(path_.c_str(), OpenWriteOnly | OpenCreate | OpenTruncate, 0666));
  removeOnDrop_ = static_cast<bool>(fd_);
  return check(removeOnDrop_);
}

bool FileSink::writePrefix(std::string_view header, uint32_t crc) {
  const PickleMarker marker = pickleMarker(crc);
  const std::string prefix = std::string(header).append(marker.data(), marker.size());
  return check(osWriteAll(fd_.get(), prefix.data(), prefix.size()) >= 0);
}

bool FileSink::compress(int level) {
  if (level == 0) return true;
  gzip_ = openGzip(fd_.get(), 'w' + std::to_string(level));
  return checkZlib(gzip_);
}

bool FileSink::write(std::span<const uint8_t> bytes) {
  if (gzip_) return checkZlib(gzfwrite(bytes.data(), 1, bytes.size(), gzip_) == bytes.size());
  return check(osWriteAll(fd_.get(), bytes.data(), bytes.size()) >= 0);
}

// A small compressed body reaches the file only here, so this is where a full disk shows.
bool FileSink::close() {
  if (gzip_ && !checkZlib(gzclose(std::exchange(gzip_, nullptr)) == Z_OK)) return false;
  if (!check(osClose(fd_.release()) >= 0)) return false;
  removeOnDrop_ = false;
  return true;
}

// The prefix goes in blocks where the file can be wound back to the first byte of the body, where zlib must
// find it; from a pipe it goes a byte at a time. A search that passes the bound of a header finds no marker.
// An error here recurs, and is reported, when the body is read.
FileSource::FileSource(OwnedDescriptor fd) : fd_(std::move(fd)) {
  constexpr size_t BlockBytes = 4096;
  constexpr size_t CrcBytes = 4;
  const int64_t start = osSeek(fd_.get(), 0, SeekOrigin::Current);
  const size_t step = start >= 0 ? BlockBytes : 1;
  std::string prefix;
  size_t marker = prefix.npos;
  for (;;) {
    const size_t searched = prefix.size() < PickleMagic.size() ? 0 : prefix.size() - PickleMagic.size() + 1;
    const size_t wanted = marker == prefix.npos ? step : std::min(step, marker + CrcBytes - prefix.size());
    const size_t had = prefix.size();
    prefix.resize(had + wanted);
    const ptrdiff_t count = osRead(fd_.get(), prefix.data() + had, wanted);
    prefix.resize(had + static_cast<size_t>(std::max<ptrdiff_t>(count, 0)));
    if (count <= 0) break;
    if (marker == prefix.npos) {
      marker = prefix.find(PickleMagic, searched);
      noMarker_ = marker == prefix.npos ? prefix.size() >= MaxPickleHeaderBytes + PickleMagic.size()
                                        : marker > MaxPickleHeaderBytes;
      if (noMarker_) break;
      if (marker != prefix.npos) marker += PickleMagic.size();
    }
    if (marker != prefix.npos && prefix.size() >= marker + CrcBytes) break;
  }
  if (marker == prefix.npos || noMarker_) {
    header_ = std::move(prefix);
    return;
  }
  header_ = prefix.substr(0, marker - PickleMagic.size());
  const size_t crcEnd = std::min(prefix.size(), marker + CrcBytes);
  for (size_t index = marker; index < crcEnd; ++index)
    storedCrc_ |= uint32_t{static_cast<uint8_t>(prefix[index])} << (8 * (index - marker));
  if (prefix.size() > crcEnd) osSeek(fd_.get(), start + static_cast<int64_t>(crcEnd), SeekOrigin::Start);
}

FileSource::~FileSource() {
  if (gzip_) gzclose(gzip_);
}

std::optional<size_t> FileSource::read(std::span<uint8_t> room) {
  if (noMarker_) return 0;
  // This reader passes a body that is not compressed through as it is.
  if (!gzip_) gzip_ = openGzip(fd_.get(), "rb");
  int code = Z_ERRNO;
  const char* message = nullptr;
  if (gzip_) {
    if (const int count = gzread(gzip_, room.data(), room.size()); count >= 0) return count;
    message = gzerror(gzip_, &code);
  }
  error_ = code == Z_ERRNO ? std::strerror(errno) : message;
  return std::nullopt;
}
