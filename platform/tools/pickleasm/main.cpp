// usage: pickleasm [--textmode] < text pickle > pickle
//
// Nothing is written before the whole input has been accepted.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pickleasm/pickleasm.h"

namespace {

int reportSystemError(const char* what) {
  std::fprintf(stderr, "*** Error %s: %s\n", what, std::strerror(errno));
  return 1;
}

int pickleasmMain(PickleForm form) {
  std::string input;
  char piece[BUFSIZ];
  while (const size_t count = std::fread(piece, 1, sizeof piece, stdin)) input.append(piece, count);
  if (std::ferror(stdin)) return reportSystemError("reading the input");

  const std::string output = writePickleItems(readPickleText(input), form);
  if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() || std::fclose(stdout) != 0) {
    return reportSystemError("writing the output");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool textMode = argc == 2 && std::strcmp(argv[1], "--textmode") == 0;
  try {
    return pickleasmMain(textMode ? PickleForm::Text : PickleForm::Binary);
  } catch (const AsmError& error) {
    std::fprintf(stderr, "*** Error in line %d column %d\n%s\n", error.line, error.column,
                 error.message.c_str());
    return 1;
  }
}
