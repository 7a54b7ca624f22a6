/*
 * Defines two texts from build macros; the header's extern declarations give them external
 * linkage.
 */
#include "common/identity.h"

const char PlatformName[] = QX_PLATFORM_NAME;
const char ContactAddress[] = QX_CONTACT_ADDRESS;
