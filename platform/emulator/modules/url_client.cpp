/*
 * Parses a URL and hands it to the code for its scheme, looping only for HTTP redirects: each one
 * overwrites `location`, which the next round parses afresh, so a redirect may lead from http to
 * ftp.
 */
#include "modules/url_client.h"

#include "modules/url_ftp.h"
#include "modules/url_http.h"
#include "modules/url_parser.h"
#include "modules/url_transfer.h"
#include "os/files.h"

namespace {

// Counts the first request too: four redirects can be followed, and a fifth gives
// TooManyRedirects.
constexpr int MaxFetches = 5;

UrlcError urlcFileGet(const UrlRequest& request) {
  if (request.path.empty()) return UrlcError::EmptyResource;
  const OwnedDescriptor file(osOpen(request.path.c_str(), OpenReadOnly));
  return file ? UrlcError::None : reportFailure("open", UrlcError::FileError);
}

}  // namespace

UrlcError urlGet(const char* url, const char* localPath) {
  std::string location = url;
  for (int fetch = 0; fetch < MaxFetches; ++fetch) {
    const std::optional<UrlRequest> request = urlcParse(location);
    if (!request) return UrlcError::ParseError;
    // A server has no business naming our files.
    if (request->scheme == UrlScheme::File) return fetch == 0 ? urlcFileGet(*request) : UrlcError::ParseError;
    if (request->scheme == UrlScheme::Ftp) return urlcFtpGet(*request, localPath);
    const UrlcError result = urlcHttpGet(*request, localPath, location);
    if (result != UrlcError::ResourceRedirect) return result;
  }
  return UrlcError::TooManyRedirects;
}
