// One binary FTP transfer in active mode: the server connects back to the client, from its port 20.
#pragma once

#include "modules/url_transfer.h"

UrlcError urlcFtpGet(const UrlRequest& request, const char* localPath);

// Reads one reply, of one line or many. Classes 1 and 2 are success, 3 is IntermediateState, 4 is TryLater.
UrlcError urlcFtpReadReply(UrlConnection& server);
