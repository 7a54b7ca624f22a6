// Fetches what a URL names: by HTTP/1.0, following redirects, or by FTP in active mode.
//
// The client touches no term and nothing of the machine. It blocks, and is meant for a thread of its own.
#pragma once

// The numbers reach programs, which is why some are here that the client never gives.
enum class UrlcError : signed char {
  None = 0,
  AllocationError = -1,
  ParseError = -2,
  InvalidParameter = -3,  // This host's own name does not resolve.
  SocketError = -4,
  ResponseError = -5,  // The server's answer is unacceptable or ended early.
  FileError = -6,
  TooManyRedirects = -7,
  EmptyResource = -8,
  AuthenticationFailure = -9,  // The ftp data connection did not come from the server's data port.
  TryAgain = -10,
  IntermediateState = -11,  // The ftp server wants more than the client has to give.
  TryLater = -12,
  ResourceRedirect = -13,
  UnlinkHint = -14,
  StringTooLong = -15,  // An http header line.
};

// Stores the resource in a new file at `localPath`, for its owner's eyes only. It fails if something is there
// already, and a failure leaves no file. A "file:" URL is only checked: it must open, and is not copied.
// Failed system calls are also reported on the standard error.
UrlcError urlGet(const char* url, const char* localPath);
