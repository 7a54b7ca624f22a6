// The table of the C interface that native modules are handed. It is built here because its functions lie in
// several layers.
#pragma once

#include "include/qx.h"

// Also leaves it with the loader of native modules.
const LinkVector* buildLinkVector();
