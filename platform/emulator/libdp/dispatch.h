// Where messages arrive. A peer may send any bytes: a message is read to its end, its entry is looked up and
// its credit counted, and only then does a handler see it. One that is malformed or makes no sense here is
// rejected with a warning.
#pragma once

#include <string_view>

struct Site;

// At a safe point.
void siteReceive(Site* sender, std::string_view bytes);
