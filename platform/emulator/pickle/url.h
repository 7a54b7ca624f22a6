// What programs can do with a resource named by a URL or a local path. A local one is served at once. A
// remote one is fetched into a temporary file by a thread of the host, while only the calling thread waits.
#pragma once

#include <string>
#include <string_view>

#include "include/qx_types.h"

enum class UrlAction {
  Localize,        // old(Path) for a local file, new(Path) for a fetched one, which the program must remove.
  Open,            // A descriptor for reading.
  Load,            // The value of the pickle.
  LoadWithHeader,  // Header#Value
};

// Answers the status for a builtin whose output is `result`.
BuiltinStatus urlAction(const std::string& url, TermWord& result, UrlAction action);

// A percent sign that two hexadecimal digits do not follow stays as it is.
std::string urlUnescape(std::string_view text);
