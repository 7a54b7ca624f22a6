// Takes a URL apart. A URL may come from a stranger, and its parts go into line-based protocols, so no part
// of a parsed http or ftp URL holds a line end or a NUL, however it was written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class UrlScheme { File, Http, Ftp };

struct UrlRequest {
  UrlScheme scheme;
  std::string host = {};
  uint16_t port = 0;
  // file: as written. http: escaped, from its "/". ftp: the file's own name, unescaped.
  std::string path = {};

  // For ftp only, and unescaped.
  std::vector<std::string> directories = {};
  std::string user = {};
  std::string password = {};
};

// file:path
// http://host[:port][/path]
// ftp://[user[:password]@]host/path[;type=a|i|d]
std::optional<UrlRequest> urlcParse(std::string_view url);

inline constexpr std::string_view WhiteSpace = " \t\n\v\f\r";

// Removes `prefix`, which is in lower case, when `text` begins with it in any case.
bool takePrefixInAnyCase(std::string_view& text, std::string_view prefix);
