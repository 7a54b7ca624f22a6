#include "pickle/url.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "builtins/args.h"
#include "common/background_thread.h"
#include "machine/variable.h"
#include "modules/url_client.h"
#include "os/errors.h"
#include "os/files.h"
#include "pickle/pickle.h"
#include "pickle/pickle_error.h"
#include "scheduler/io_handlers.h"
#include "terms/roots.h"

namespace {

constexpr std::string_view FileScheme = "file:";

const char* nameOf(UrlAction action) {
  return action == UrlAction::Localize ? "localize" : action == UrlAction::Open ? "open" : "load";
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A scheme of any length, even none, unless it is "file" or the drive of a path such as C:/tmp.
bool isRemote(std::string_view url) {
  const bool isDrivePath =
      url.size() > 2 && isAsciiLetter(url[0]) && url[1] == ':' && (url[2] == '/' || url[2] == '\\');
  const auto end =
      std::ranges::find_if_not(url, [](char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); });
  return end != url.end() && *end == ':' && !isDrivePath && !url.starts_with(FileScheme);
}

// The action on a file that is at hand. Nothing when the file cannot be had, for the reason in `osLastError`.
std::optional<BuiltinStatus> actOnFile(const std::string& path, const char* age, const std::string& url,
                                       UrlAction action, TermWord& result) {
  if (action == UrlAction::Localize) {
    if (!osFileExists(path.c_str())) return std::nullopt;
    result = qx_makeTuple(qx_atomFromString(age), {qx_atomFromString(path)});
    return StatusProceed;
  }
  OwnedDescriptor file(osOpen(path.c_str(), OpenReadOnly));
  if (!file) return std::nullopt;
  if (action == UrlAction::Open) {
    result = qx_intFromLong(file.release());
    return StatusProceed;
  }
  LoadedPickle loaded;
  QX_TRY(loadPickleFromFd(std::move(file), url.c_str(), loaded));
  result =
      action == UrlAction::Load ? loaded.value : qx_makeHashPair(qx_makeString(loaded.header), loaded.value);
  return StatusProceed;
}

BuiltinStatus raiseUrlError(UrlAction action, int error, const std::string& url) {
  return raiseException(atoms::system, atoms::url, nameOf(action),
                        {qx_atomFromString(osErrorText(error)), qx_atomFromString(url)});
}

// Remote resources.

const char* textOf(UrlcError error) {
  switch (error) {
    case UrlcError::AllocationError: return "allocation error";
    case UrlcError::ParseError: return "parse error";
    case UrlcError::InvalidParameter: return "invalid parameter/reply";
    case UrlcError::SocketError: return "socket manipulation error";
    case UrlcError::ResponseError: return "error in response";
    case UrlcError::FileError: return "file manipulation error";
    case UrlcError::EmptyResource: return "empty resource";
    case UrlcError::AuthenticationFailure: return "authentication failure";
    case UrlcError::TryAgain: return "try again";
    case UrlcError::IntermediateState: return "intermediate state";
    case UrlcError::TryLater: return "try later";
    case UrlcError::ResourceRedirect: return "resource redirect";
    case UrlcError::UnlinkHint: return "unlink hint";
    case UrlcError::StringTooLong: return "string too long";
    default: return "unknown urlc error";
  }
}

// All that the download thread touches.
struct Download {
  std::string url;
  std::string path;
  OwnedDescriptor report;
};

struct UrlFetchRequest {
  std::string url;
  std::string path;
  UrlAction action;
  OwnedDescriptor report;
  Root control = qx_makeVariable();
  Root result = qx_makeVariable();
};

void urlFetchThread(void* argument) {
  const std::unique_ptr<Download> download(static_cast<Download*>(argument));
  const char message[] = {static_cast<char>(urlGet(download->url.c_str(), download->path.c_str())), '\n'};
  osWriteAll(download->report.get(), message, sizeof message);
}

// What the waiting thread is to do: unify(Result Value) or exception(E).
TermWord outcomeOf(const UrlFetchRequest& request, UrlcError error) {
  const char* failure = textOf(error);
  if (error == UrlcError::None) {
    TermWord value = 0;
    const std::optional<BuiltinStatus> status =
        actOnFile(request.path, "new", request.url, request.action, value);
    failure = osErrorText(osLastError());
    if (status == StatusProceed) {
      if (request.action != UrlAction::Localize) osUnlink(request.path.c_str());
      return qx_makeTuple(atoms::unify, {request.result, value});
    }
    // A file that does not load stays, so that one can see what the server sent.
    if (status) return qx_makeTuple(atoms::exception, {machine.exception.value});
  }
  const TermWord exception = makePickleError(
      "URLhandler", "Error in URL handler",
      {{"Message", failure}, {"Action", nameOf(request.action)}, {"URL", request.url.c_str()}});
  return qx_makeTuple(atoms::exception, {exception});
}

int urlFetchDone(int fd, void* argument) {
  const std::unique_ptr<UrlFetchRequest> request(static_cast<UrlFetchRequest*>(argument));
  UrlcError error = UrlcError::AllocationError;
  osRead(fd, &error, sizeof error);
  request->report.reset();
  qx_bindVarUntrailed(request->control, outcomeOf(*request, error));
  return true;
}

BuiltinStatus urlFetchStart(const std::string& url, TermWord& result, UrlAction action) {
  // No handler can be registered from inside a space, so the thread would wait for ever.
  QX_TRY(requireToplevel());
  const std::optional<std::string> path = osTempName();
  const std::optional<Pipe> pipe = path ? osPipe() : std::nullopt;
  if (!pipe) return raiseUrlError(action, osLastError(), url);
  std::unique_ptr<UrlFetchRequest> request(
      new UrlFetchRequest{url, *path, action, OwnedDescriptor(pipe->readEnd)});
  auto* download = new Download{url, *path, OwnedDescriptor(pipe->writeEnd)};
  if (!startBackgroundThread(urlFetchThread, download)) {
    delete download;
    return raisePickleError("getURL:thread", "getURL: start thread failed", {{"URL", url.c_str()}});
  }
  result = request->result;
  qx_suspendOn(TermWord{request->control});
  registerIoHandler(pipe->readEnd, IoDirection::Read, urlFetchDone, request.release());
  return qx_suspendViaCall();
}

}  // namespace

std::string urlUnescape(std::string_view text) {
  std::string plain;
  for (size_t at = 0; at < text.size(); ++at) {
    const char* digits = text.data() + at + 1;
    uint8_t code = text[at];
    uint8_t escaped = 0;
    if (code == '%' && at + 2 < text.size() &&
        std::from_chars(digits, digits + 2, escaped, 16).ptr == digits + 2) {
      code = escaped;
      at += 2;
    }
    plain += static_cast<char>(code);
  }
  return plain;
}

BuiltinStatus urlAction(const std::string& url, TermWord& result, UrlAction action) {
  const bool remote = isRemote(url);
  const std::string path =
      remote ? url : urlUnescape(url).substr(url.starts_with(FileScheme) ? FileScheme.size() : 0);
  // The system would take the text before a zero byte for the whole, and so reach something else.
  if (path.find('\0') != path.npos) return raiseUrlError(action, OsErrorInvalidArgument, url);
  if (remote) return urlFetchStart(url, result, action);
  const std::optional<BuiltinStatus> status = actOnFile(path, "old", url, action, result);
  return status ? *status : raiseUrlError(action, osLastError(), url);
}
