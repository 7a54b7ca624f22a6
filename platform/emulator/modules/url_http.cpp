/*
 * Sends one GET and reads the answer's header line by line, stopping where the body starts so that
 * `saveRest` can store what follows. A status other than 2xx or 3xx ends it at once, and a
 * redirect ends at its location line, with the body never stored.
 */
#include "modules/url_http.h"

#include <charconv>

namespace {

constexpr size_t Absent = std::string_view::npos;

enum StatusClass : char { Success = '2', Redirection = '3', Malformed = 0 };

UrlcError readHeaderLine(UrlConnection& server, std::string& line) {
  URLC_TRY(server.readLine(line));
  if (line.ends_with('\r')) line.pop_back();
  return UrlcError::None;
}

// The first digit of the status code.
char statusClassOf(std::string_view line) {
  // For "HTTP/1.0 302 Found" the blank is at 8 and the code at 9, which gives '3'. Without a blank
  // the second search starts at npos and finds nothing.
  const size_t code = line.find_first_not_of(WhiteSpace, line.find_first_of(WhiteSpace));
  return line.starts_with("HTTP/") && code != Absent ? line[code] : char{Malformed};
}

// The value of "name: value". It is empty, which no value may be, when the line has another form.
std::string_view valueOf(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == Absent || line.find_first_of(WhiteSpace) < colon) return {};
  const size_t value = line.find_first_not_of(WhiteSpace, colon + 1);
  return value == Absent ? std::string_view() : line.substr(value);
}

}  // namespace

UrlcError urlcHttpReadHeaders(UrlConnection& server, HttpHeader& header) {
  std::string text;
  URLC_TRY(readHeaderLine(server, text));
  const char status = statusClassOf(text);
  if (status != Success && status != Redirection) return UrlcError::ResponseError;
  for (;;) {
    URLC_TRY(readHeaderLine(server, text));
    // A redirect that gets as far as the blank line has named no location, so there is nowhere to
    // go.
    if (text.empty()) return status == Success ? UrlcError::None : UrlcError::ResponseError;
    std::string_view line = text;
    const std::string_view value = valueOf(line);
    if (value.empty()) return UrlcError::ResponseError;
    // `value` points into `text`, not into `line`, so taking the name off `line` leaves it intact.
    if (status == Redirection && takePrefixInAnyCase(line, "location:")) {
      header.location = value;
      return UrlcError::ResourceRedirect;
    }
    if (takePrefixInAnyCase(line, "content-length:") &&
        std::from_chars(value.begin(), value.end(), header.contentLength).ec ==
            std::errc::result_out_of_range) {
      return UrlcError::ResponseError;
    }
  }
}

UrlcError urlcHttpGet(const UrlRequest& request, const char* localPath, std::string& location) {
  UrlConnection server;
  URLC_TRY(server.connect(request));
  URLC_TRY(server.send("GET " + request.path + " HTTP/1.0\r\nHost: " + request.host +
                       "\r\nUser-Agent: kw_client/2.0\r\nFrom: " QX_HTTP_FROM "\r\n\r\n"));
  HttpHeader header;
  const UrlcError result = urlcHttpReadHeaders(server, header);
  // Set on failure too, and empty unless the answer was a redirect. `request` holds its own
  // strings, so it does not change with it.
  location = header.location;
  return result == UrlcError::None ? server.saveRest(localPath, header.contentLength) : result;
}
