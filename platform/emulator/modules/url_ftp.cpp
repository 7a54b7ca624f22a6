#include "modules/url_ftp.h"

#include <algorithm>

#include "os/files.h"
#include "os/lookups.h"
#include "os/sockets.h"

namespace {

constexpr uint16_t ServerDataPort = 20;
constexpr size_t CodeLength = 3;

// Nothing for a class that the protocol does not have; such a line is passed over.
std::optional<UrlcError> outcomeOfClass(char digit) {
  switch (digit) {
    case '1':
    case '2': return UrlcError::None;
    case '3': return UrlcError::IntermediateState;
    case '4': return UrlcError::TryLater;
    case '5': return UrlcError::ResponseError;
    default: return std::nullopt;
  }
}

// The outcome, when this line ends the reply. A reply of many lines runs from "123-" to "123 ", and
// `openCode` holds its code meanwhile.
std::optional<UrlcError> urlcFtpReplyLine(const std::string& line, std::string& openCode) {
  const std::string code = line.substr(0, CodeLength);
  const bool numbered =
      code.size() == CodeLength && code.find_first_not_of("0123456789") == std::string::npos;
  if (line.empty() || (!numbered && openCode.empty())) return UrlcError::ResponseError;
  if (!numbered) return std::nullopt;

  const char mark = line[CodeLength];
  if (openCode.empty()) {
    if (mark != '-') return outcomeOfClass(code[0]);
    openCode = code;
    return std::nullopt;
  }
  // Inside a reply, a line of text may well begin with a number.
  if (mark != ' ' && mark != '\r' && mark != '\0') return std::nullopt;
  if (code != openCode) return UrlcError::ResponseError;
  openCode.clear();
  return outcomeOfClass(code[0]);
}

UrlcError sendCommand(UrlConnection& server, const char* word, const std::string& argument) {
  return server.send(word + (" " + argument) + "\r\n");
}

UrlcError command(UrlConnection& server, const char* word, const std::string& argument) {
  URLC_TRY(sendCommand(server, word, argument));
  return urlcFtpReadReply(server);
}

// A command for which one kind of refusal is as good as another.
UrlcError insist(UrlConnection& server, const char* word, const std::string& argument) {
  URLC_TRY(sendCommand(server, word, argument));
  return urlcFtpReadReply(server) == UrlcError::None ? UrlcError::None : UrlcError::ResponseError;
}

UrlcError logIn(UrlConnection& server, const UrlRequest& request) {
  URLC_TRY(server.connect(request));
  URLC_TRY(urlcFtpReadReply(server));
  const UrlcError reply = command(server, "USER", request.user);
  return reply == UrlcError::IntermediateState ? command(server, "PASS", request.password) : reply;
}

// Listens, and tells the server where.
UrlcError offerDataPort(UrlConnection& server, OwnedDescriptor& listener) {
  const std::optional<std::string> ownName = osGetHostName();
  if (!ownName || !osGetHostByName(ownName->c_str())) return UrlcError::InvalidParameter;

  listener.reset(osSocket(SocketType::Stream));
  if (!listener) return UrlcError::SocketError;
  if (osBind(listener.get(), {AnyHost, 0}) < 0) return reportFailure("bind", UrlcError::SocketError);
  const std::optional<SocketAddress> control = osLocalAddress(server.descriptor());
  const std::optional<SocketAddress> data = osLocalAddress(listener.get());
  if (!control || !data || osListen(listener.get(), 1) < 0) return UrlcError::SocketError;

  std::string host = osInetNtoa(control->host);
  std::replace(host.begin(), host.end(), '.', ',');
  return insist(server, "PORT",
                host + "," + std::to_string(data->port / 256) + "," + std::to_string(data->port % 256));
}

UrlcError receiveData(const UrlConnection& server, int listener, const char* localPath) {
  SocketAddress sender;
  UrlConnection data(osAccept(listener, &sender));
  if (data.descriptor() < 0) return reportFailure("accept", UrlcError::SocketError);
  const std::optional<SocketAddress> control = osPeerAddress(server.descriptor());
  if (!control) return UrlcError::SocketError;
  // Anyone can connect to the listener.
  if (sender != SocketAddress{control->host, ServerDataPort}) return UrlcError::AuthenticationFailure;
  return data.saveRest(localPath);
}

}  // namespace

UrlcError urlcFtpReadReply(UrlConnection& server) {
  std::string openCode;
  for (std::string line;;) {
    const UrlcError error = server.readLine(line);
    if (error != UrlcError::None) return error == UrlcError::StringTooLong ? UrlcError::ResponseError : error;
    if (const std::optional<UrlcError> outcome = urlcFtpReplyLine(line, openCode)) return *outcome;
  }
}

UrlcError urlcFtpGet(const UrlRequest& request, const char* localPath) {
  UrlConnection server;
  URLC_TRY(logIn(server, request));
  for (const std::string& directory : request.directories) URLC_TRY(command(server, "CWD", directory));
  URLC_TRY(command(server, "TYPE", "I"));

  OwnedDescriptor listener;
  URLC_TRY(offerDataPort(server, listener));
  URLC_TRY(command(server, "RETR", request.path));
  URLC_TRY(receiveData(server, listener.get(), localPath));

  // The reply that this reads is still the transfer's, and the only word that the file is whole.
  const UrlcError verdict = insist(server, "QUIT", "");
  if (verdict != UrlcError::None) osUnlink(localPath);
  return verdict;
}
