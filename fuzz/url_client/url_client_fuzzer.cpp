// The input as a URL, as an http server's answer and as an ftp server's replies.
#include <algorithm>
#include <cstdlib>

#include "modules/url_ftp.h"
#include "modules/url_http.h"

namespace {

// Closing the writing end after the whole input is in the pipe lets the reader meet the end of the
// stream after the last byte instead of waiting for more.
UrlConnection serverThatSays(std::string_view bytes) {
  const Pipe pipe = osPipe().value();
  osWrite(pipe.writeEnd, bytes.data(), bytes.size());
  osClose(pipe.writeEnd);
  return UrlConnection(pipe.readEnd);
}

void checkUrl(std::string_view url) {
  const std::optional<UrlRequest> request = urlcParse(url);
  if (!request || request->scheme == UrlScheme::File) return;
  // A carriage return or line feed in one of these parts would end a line of an http request or an
  // ftp command early.
  std::string sent = request->host + request->path + request->user + request->password;
  for (const std::string& directory : request->directories) sent += directory;
  if (std::ranges::any_of(sent, [](char byte) { return byte == '\r' || byte == '\n' || byte == 0; }))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkUrl(input);

  UrlConnection http = serverThatSays(input);
  HttpHeader header;
  if (urlcHttpReadHeaders(http, header) == UrlcError::ResourceRedirect) checkUrl(header.location);

  UrlConnection ftp = serverThatSays(input);
  // Only ResponseError ends this loop, so reading past the last reply has to give that error.
  while (urlcFtpReadReply(ftp) != UrlcError::ResponseError) {
  }
  return 0;
}
