// The two ends of a pickle file: header, marker and checksum, and a body that may be compressed. These
// classes move bytes and know nothing of terms. After a failure `error` describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/descriptors.h"

struct gzFile_s;

// The path that stands for the standard output.
inline constexpr std::string_view StandardStreamPath = "-";

// A header makes a file a script, or names what it holds: a few lines. A reader that finds no marker within
// this many bytes stops looking.
inline constexpr size_t MaxPickleHeaderBytes = 64 * 1024;

// False for a header that is too long, or in which a reader would find the marker too early.
bool isValidPickleHeader(std::string_view header);

// A file that is dropped before `close` has succeeded is removed again, if this sink opened it and it is a
// plain file: a device or a link is not ours to remove.
class FileSink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {}
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool open();
  bool writePrefix(std::string_view header, uint32_t crc);
  bool compress(int level);  // From here on; level 0 leaves the bytes as they are.
  bool write(std::span<const uint8_t> bytes);
  bool close();

  const std::string& error() const { return error_; }

 private:
  bool check(bool succeeded);
  bool checkZlib(bool succeeded);

  std::string path_;
  OwnedDescriptor fd_;
  gzFile_s* gzip_ = nullptr;
  bool removeOnDrop_ = false;
  std::string error_;
};

class FileSource {
 public:
  // Reads up to the body. A file without a marker is all header, and has no body.
  explicit FileSource(OwnedDescriptor fd);
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  const std::string& header() const { return header_; }
  uint32_t storedCrc() const { return storedCrc_; }

  // The next bytes of the uncompressed body. The count is short only at the end.
  std::optional<size_t> read(std::span<uint8_t> room);

  const std::string& error() const { return error_; }

 private:
  OwnedDescriptor fd_;
  gzFile_s* gzip_ = nullptr;
  std::string header_;
  uint32_t storedCrc_ = 0;
  bool noMarker_ = false;  // None came within the bound.
  std::string error_;
};
