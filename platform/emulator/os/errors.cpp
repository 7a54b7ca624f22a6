/*
 * Keeps the last error of each thread in the platform's numbering and translates between that and
 * the host's `errno`. Failing calls come in through `fileErrorOf` or `socketErrorOf` and end in
 * `failWith`; `osErrorText` reads the same tables backwards to get the C library's text.
 */
#include "os/errors.h"

#include <netdb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "os/posix.h"
#include "support/diagnostics.h"

namespace {

struct Translation {
  int host;
  int platform;
};

// Up to here the host and the platform agree.
constexpr int LastSharedNumber = ERANGE;

// On Linux these two are 36 and 39. Untranslated, the platform's 38 would be described as a
// missing system function.
constexpr Translation FileErrors[] = {{ENAMETOOLONG, 38}, {ENOTEMPTY, 41}};

// Where two rows give one number, the first one describes it.
constexpr Translation SocketErrors[] = {
    {EINTR, OsErrorInterrupted},
    {EACCES, 10013},
    {EPERM, 10013},
    {EINVAL, SocketErrorInvalidArgument},
    {EMFILE, SocketErrorTooManyOpen},
    {ENFILE, SocketErrorTooManyOpen},
    {EAGAIN, SocketErrorWouldBlock},
    {EINPROGRESS, SocketErrorInProgress},
    {EALREADY, 10037},
    {ENOTSOCK, SocketErrorNotASocket},
    {EBADF, SocketErrorNotASocket},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTONOSUPPORT, 10043},
    {EOPNOTSUPP, 10045},
    {EADDRINUSE, SocketErrorAddressInUse},
    {EADDRNOTAVAIL, SocketErrorAddressNotAvailable},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ECONNABORTED, 10053},
    {ECONNRESET, SocketErrorConnectionReset},
    {EPIPE, SocketErrorConnectionReset},
    {ENOBUFS, SocketErrorNoBufferSpace},
    {ENOMEM, SocketErrorNoBufferSpace},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, SocketErrorRefused},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

// One per thread, so a failing download thread cannot overwrite the error that the machine's
// thread is about to read.
thread_local int lastError = 0;

// The member pointers choose the direction of the search. The first matching row wins, and a
// number in no row gives `otherwise`.
int translate(std::span<const Translation> table, int Translation::*from, int Translation::*to, int number,
              int otherwise) {
  for (const Translation& row : table) {
    if (row.*from == number) return row.*to;
  }
  return otherwise;
}

}  // namespace

int failWith(int platformError) {
  lastError = platformError;
  return -1;
}

// For example ENOENT stays 2, ENOTEMPTY becomes 41, and ELOOP, which is above the shared range and
// in no row, becomes 22.
int fileErrorOf(int hostError) {
  if (hostError <= LastSharedNumber) return hostError;
  return translate(FileErrors, &Translation::host, &Translation::platform, hostError, OsErrorInvalidArgument);
}

// No number is shared here: EBADF, which is 9 for a file, becomes 10038.
int socketErrorOf(int hostError) {
  return translate(SocketErrors, &Translation::host, &Translation::platform, hostError,
                   SocketErrorInvalidArgument);
}

int osLastError() { return lastError; }

// A success does not clear the last error, so this has a meaning only directly after a failed
// call.
bool osWouldBlock() { return lastError == OsErrorTryAgain || lastError == SocketErrorWouldBlock; }

const char* osErrorText(int number) {
  if (number >= HostErrorNotFound && number <= HostErrorNoData) {
    // 11001 maps to HOST_NOT_FOUND, which is 1, and 11004 to NO_DATA, which is 4.
    return hstrerror(number - HostErrorNotFound + HOST_NOT_FOUND);
  }
  // A number that neither table knows passes through both searches unchanged and reaches
  // `strerror` as it is.
  number = translate(FileErrors, &Translation::platform, &Translation::host, number, number);
  return std::strerror(translate(SocketErrors, &Translation::platform, &Translation::host, number, number));
}

void qx_osWarning(const char* text) {
  QX_warning("OS ERROR: %s: %s (%d)", text, osErrorText(lastError), lastError);
}

void osPrintError(const char* call) { std::fprintf(stderr, "%s: %s\n", call, osErrorText(lastError)); }
