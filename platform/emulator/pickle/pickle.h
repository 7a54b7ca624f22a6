// Saving and loading whole pickles, in files and in memory. Both are synchronous, and both hold the entire
// body before they act on it: a value that cannot be saved touches no file, and a body is parsed only once
// its checksum is right. Failures raise the errors of pickle_error.h.
#pragma once

#include <string>
#include <string_view>

#include "include/qx_types.h"
#include "os/descriptors.h"

struct SaveOptions {
  std::string_view header = {};
  int level = 0;  // Of compression, 0 to 9.
  bool textMode = false;
};

// Suspends when futures are all that stands in the way. The path "-" is the standard output, which is closed.
BuiltinStatus saveToFile(TermWord value, const std::string& path, const SaveOptions& options = {});

struct LoadedPickle {
  std::string header;
  TermWord value = 0;
};

// `fileName` is what errors call the file.
BuiltinStatus loadPickleFromFd(OwnedDescriptor fd, const char* fileName, LoadedPickle& loaded);

// The "--pickle2text" filter from the standard input to the standard output. It prints what went wrong.
bool pickleToText();
