/*
 * Runs qxflex, the compiler and the finished scanner as child processes in the directory of the
 * workshop. The steps hand over through files with fixed names: r.l becomes scanner.c, then
 * scanner, which reads input; so build() must come before scan(), and a second build replaces the
 * first.
 */
#include "tests/tools/qxflex/workshop.h"

#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

// Splits at blanks and knows no quotes, so an argument that may contain a blank has to be added
// afterwards, as build() does with the include path.
std::vector<std::string> command(const std::string& program, const std::string& arguments) {
  std::istringstream words(arguments);
  std::vector<std::string> all{program};
  all.insert(all.end(), std::istream_iterator<std::string>(words), {});
  return all;
}

ProgramResult succeeded(ProgramResult result) {
  if (result.status != 0) throw std::runtime_error(result.errors);
  return result;
}

}  // namespace

ProgramResult Workshop::qxflex(const std::string& arguments, std::string_view input) const {
  return runProgram(command(QX_HOME "/bin/qxflex", arguments), input, {.directory = path()});
}

ProgramResult Workshop::generate(const std::string& rules, const std::string& flags) const {
  write("r.l", rules);
  return qxflex(flags + " r.l");
}

std::string Workshop::build(const std::string& rules, const std::string& flags,
                            const std::string& compilerFlags) const {
  const std::string said = succeeded(generate(rules, "-oscanner.c " + flags)).errors;
  const bool cxx = flags.find("-+") != flags.npos || compilerFlags.find("-xc++") != flags.npos;
  // The caller's flags follow the default standard, so that a -std=c89 among them takes effect
  // over -std=c99.
  std::vector<std::string> compile =
      command(cxx ? CXX_COMPILER : C_COMPILER,
              (cxx ? "-xc++ -std=c++20 " : "-std=c99 ") + compilerFlags +
                  " -Wall -Wextra -Wpedantic -Werror -fsanitize=address,undefined -fno-sanitize-recover=all"
                  " -oscanner scanner.c");
  compile.push_back("-I" QX_HOME "/include");
  succeeded(runProgram(compile, {}, {.directory = path()}));
  return said;
}

ProgramResult Workshop::scan(std::string_view input) const {
  write("input", input);
  return runProgram({"sh", "-c", "exec ./scanner < input"}, {}, {.directory = path()});
}
