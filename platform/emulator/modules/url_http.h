// One HTTP/1.0 GET.
#pragma once

#include <cstdint>
#include <string>

#include "modules/url_transfer.h"

// ResourceRedirect leaves the new URL in `location`, and no file.
UrlcError urlcHttpGet(const UrlRequest& request, const char* localPath, std::string& location);

struct HttpHeader {
  uint64_t contentLength = 0;  // 0 also when none is given.
  std::string location;
};

// Reads up to the body, or up to the location of a redirect.
UrlcError urlcHttpReadHeaders(UrlConnection& server, HttpHeader& header);
