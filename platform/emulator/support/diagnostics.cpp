#include "support/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/identity.h"
#include "support/config.h"

namespace {

constexpr char EnvironmentErrorMark = 0x11;

// In pieces, so that a handler of a fault can write it without formatting.
const char* const InternalErrorBanner[] = {
    "\n*** Internal Error: Please send a bug report to ",
    ContactAddress,
    " ***\n*** with the following information:\n*** version:  ",
    SystemVersion,
    "\n*** platform: ",
    PlatformName,
    "\n*** date:     ",
    SystemDate,
    "\n\n",
};

void writeNow(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

[[gnu::format(printf, 1, 0)]] void finishErrorLine(const char* format, va_list arguments) {
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

void qx_markErrorForEnvironment() {
  if (config.standalone) return;
  std::fputc(EnvironmentErrorMark, stderr);
  std::fflush(stderr);
}

void QX_error(const char* format, ...) {
  if (config.standalone) std::fputc('\a', stderr);
  qx_markErrorForEnvironment();
  for (const char* piece : InternalErrorBanner) std::fputs(piece, stderr);
  va_list arguments;
  va_start(arguments, format);
  finishErrorLine(format, arguments);
  va_end(arguments);
  internalErrorHook();
  if (diagnosticHooks.interrupt) diagnosticHooks.interrupt();
}

void qx_reportFault(const char* message) {
  const int savedErrno = errno;
  writeNow(config.standalone ? "\a" : "\x11");
  for (const char* piece : InternalErrorBanner) writeNow(piece);
  writeNow(message);
  writeNow("\n");
  errno = savedErrno;
}

void QX_warning(const char* format, ...) {
  qx_markErrorForEnvironment();
  std::fputs("*** Warning: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  finishErrorLine(format, arguments);
  va_end(arguments);
}

void qx_reportUnixError(const char* text) { QX_error("UNIX ERROR: %s: %s", text, std::strerror(errno)); }

void qx_printMessage(const char* format, ...) {
  std::fputs("*** ", stdout);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stdout, format, arguments);
  va_end(arguments);
  std::fflush(stdout);
}

bool qx_printNewline() { return std::fputc('\n', stdout) == EOF || std::fflush(stdout) == EOF; }

void qx_printDashLine() {
  qx_printMessage("----------------------------------------\n\n");
  std::fflush(stderr);
}

void qx_printStarLine() {
  qx_printNewline();
  qx_markErrorForEnvironment();
  qx_printMessage("****************************************\n");
}

[[gnu::noinline]] void internalErrorHook() { asm volatile(""); }

void errorHandlerBanner() {
  qx_printMessage("Error handler entered ****\n");
  qx_printMessage("Error handler exit ****\n");
}

void qx_fatalExit() {
  if (diagnosticHooks.exit) diagnosticHooks.exit(1);
  std::fflush(nullptr);
  std::_Exit(1);
}
