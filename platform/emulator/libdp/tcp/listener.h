// The start of the transport: the port on which this site listens, on every interface.
#pragma once

#include <optional>

#include "libdp/site.h"

// Takes the first free port from 9000 to 9490, and answers the identity that it gives this site. The address
// is the first one of the host's name. There is none without an address or a port.
std::optional<SiteIdentity> startTcpTransport();
