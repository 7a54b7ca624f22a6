// Saves a program, written for the tests' bytecode builder, as an application. The program's line "% uses:"
// names the builtins that it finds in its G registers.

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/machine/test_machine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: save_workload PROGRAM.code PICKLE.qxf\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1]);
  const std::string code(std::istreambuf_iterator<char>(file), {});
  constexpr std::string_view Uses = "% uses:";
  try {
    const std::string_view rest = std::string_view(code).substr(code.find(Uses)).substr(Uses.size());
    TestMachine().saveApplication(argv[2], splitWords(rest.substr(0, rest.find('\n'))), code);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
}
