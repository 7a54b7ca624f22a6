// What the http and ftp clients share: a connection that is read by lines, and whose rest goes into a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/url_client.h"
#include "modules/url_parser.h"
#include "os/descriptors.h"

// Returns from the calling function when a step fails.
#define URLC_TRY(step) \
  if (const UrlcError failure = (step); failure != UrlcError::None) return failure

// Prints the failed call and the last error, and gives `error`.
UrlcError reportFailure(const char* call, UrlcError error);

class UrlConnection {
 public:
  // A line and its newline must fit in this, which bounds what a server can make the client hold.
  static constexpr size_t MaxLine = 1024;

  explicit UrlConnection(int fd = -1) : fd_(fd) {}

  int descriptor() const { return fd_.get(); }

  UrlcError connect(const UrlRequest& request);
  UrlcError send(std::string_view text);

  // Gives the line without its "\n". The end of the input is a ResponseError, a long line StringTooLong.
  UrlcError readLine(std::string& line);

  // Puts all that is left to read into a new file, unless that is less than `promisedSize`, and closes.
  UrlcError saveRest(const char* localPath, uint64_t promisedSize = 0);

 private:
  UrlcError copyRest(int file, uint64_t promisedSize);
  ptrdiff_t readMore(size_t size);

  OwnedDescriptor fd_;
  std::string unread_;
};
