/*
 * Trims the URL, picks a scheme by its prefix and cuts the rest at its delimiters, giving nothing
 * as soon as a part is malformed. Ftp parts are split first, then unescaped, then checked for line
 * ends, so an escaped delimiter stays in its name and an escaped line end is still caught. Http
 * paths stay escaped, and a raw line end in one becomes an escape.
 */
#include "modules/url_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t Absent = std::string_view::npos;
constexpr uint16_t HttpPort = 80;
constexpr uint16_t FtpPort = 21;

bool fitsOnALine(std::string_view text) {
  // The length is given because the literal holds a NUL, at which a view made from the bare
  // literal would end.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == Absent;
}

std::optional<std::string> urlcUnescape(std::string_view text) {
  std::string result;
  for (size_t percent; (percent = text.find('%')) != Absent; text.remove_prefix(percent + 3)) {
    const std::string_view digits = text.substr(percent + 1, 2);
    unsigned char byte = 0;
    // Exactly two hex digits must follow: in "%4" at the end only one is read, and the text is
    // refused. This also keeps the `remove_prefix` of three within the text.
    if (std::from_chars(digits.begin(), digits.end(), byte, 16).ptr - digits.begin() != 2)
      return std::nullopt;
    result.append(text.substr(0, percent)).push_back(static_cast<char>(byte));
  }
  return result.append(text);
}

// Escapes that are there already pass unchanged, since "%" is kept.
std::string escapePath(std::string_view path) {
  constexpr std::string_view Kept =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%:@&=+$-_.!*'(),;/?";
  std::string result;
  for (const char byte : path) {
    if (Kept.find(byte) != Absent) {
      result += byte;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02x", static_cast<unsigned char>(byte));
      result += escape;
    }
  }
  return result;
}

std::optional<UrlRequest> urlcParseHttp(std::string_view rest) {
  const size_t colon = rest.find(':');
  const size_t slash = rest.find('/');
  long port = HttpPort;
  if (colon != Absent) {
    if (slash < colon) return std::nullopt;
    // `strtol` stops at the slash, so "8080/x" gives 8080. No digits give 0 and an overflow gives
    // the largest long, and the range check below refuses both.
    port = std::strtol(std::string(rest.substr(colon + 1)).c_str(), nullptr, 10);
  }
  // Absent is the largest `size_t`, so the minimum is the first delimiter that is there, and
  // without one the host is the whole text.
  const std::string_view host = rest.substr(0, std::min(colon, slash));
  if (rest.empty() || port < 1 || port > UINT16_MAX || !fitsOnALine(host)) return std::nullopt;
  return UrlRequest{UrlScheme::Http, std::string(host), static_cast<uint16_t>(port),
                    slash == Absent ? "/" : escapePath(rest.substr(slash))};
}

bool takeFtpArgument(std::string_view escaped, std::string& argument) {
  const std::optional<std::string> text = urlcUnescape(escaped);
  if (text) argument = *text;
  return text && fitsOnALine(*text);
}

bool takeFtpLogin(std::string_view login, UrlRequest& request) {
  const size_t colon = login.find(':');
  // Without a colon the password becomes empty: "bob@" does not keep the default one.
  return login.find('/') == Absent && takeFtpArgument(login.substr(0, colon), request.user) &&
         takeFtpArgument(colon == Absent ? "" : login.substr(colon + 1), request.password);
}

bool takeFtpPath(std::string_view path, UrlRequest& request) {
  for (size_t slash; (slash = path.find('/')) != Absent; path.remove_prefix(slash + 1)) {
    // "a/b%2fc/d" gives the directories "a" and "b/c", and then the path "d".
    if (!takeFtpArgument(path.substr(0, slash), request.directories.emplace_back())) return false;
  }
  return takeFtpArgument(path, request.path);
}

// The type is checked but not used: every transfer is binary.
bool isFtpType(std::string_view text) {
  return text.starts_with("type=a") || text.starts_with("type=i") || text.starts_with("type=d");
}

std::optional<UrlRequest> urlcParseFtp(std::string_view rest) {
  const size_t at = rest.find('@');
  const size_t colon = rest.find(':');
  const size_t semicolon = rest.find(';');
  // The first colon can only begin the password: no port can be given.
  if (colon != Absent && (at == Absent || colon > at)) return std::nullopt;
  if (semicolon != Absent) {
    // Since no "@" may follow the semicolon, `at` still lies inside `rest` after the cut below.
    const bool inLogin = at != Absent && semicolon < at;
    if (inLogin || !isFtpType(rest.substr(semicolon + 1))) return std::nullopt;
    rest = rest.substr(0, semicolon);
  }

  UrlRequest request{
      .scheme = UrlScheme::Ftp, .port = FtpPort, .user = "anonymous", .password = QX_FTP_PASSWORD};
  if (at != Absent) {
    if (!takeFtpLogin(rest.substr(0, at), request)) return std::nullopt;
    rest.remove_prefix(at + 1);
  }
  const size_t slash = rest.find('/');
  if (slash == Absent || slash == 0 || !takeFtpPath(rest.substr(slash + 1), request)) return std::nullopt;
  request.host = rest.substr(0, slash);
  // The host is used as written and has not gone through `takeFtpArgument`, so it needs its own
  // check.
  if (!fitsOnALine(request.host)) return std::nullopt;
  return request;
}

}  // namespace

bool takePrefixInAnyCase(std::string_view& text, std::string_view prefix) {
  const auto sameLetter = [](char lower, char any) {
    return lower == (any >= 'A' && any <= 'Z' ? any - 'A' + 'a' : any);
  };
  if (text.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), text.begin(), sameLetter))
    return false;
  text.remove_prefix(prefix.size());
  return true;
}

std::optional<UrlRequest> urlcParse(std::string_view url) {
  // For blank text the search gives npos, and npos + 1 is 0, which leaves an empty view.
  url = url.substr(0, url.find_last_not_of(WhiteSpace) + 1);
  url.remove_prefix(std::min(url.find_first_not_of(WhiteSpace), url.size()));
  if (takePrefixInAnyCase(url, "http://")) return urlcParseHttp(url);
  if (takePrefixInAnyCase(url, "file:"))
    return UrlRequest{.scheme = UrlScheme::File, .path = std::string(url)};
  if (takePrefixInAnyCase(url, "ftp://")) return urlcParseFtp(url);
  return std::nullopt;
}
