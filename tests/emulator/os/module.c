/* The least that the library loader can be tested with. */
#include <string.h>

#define EXPORTED __attribute__((visibility("default")))

EXPORTED const void* receivedVector;

#if defined(ACCEPTS)
EXPORTED int _QX_linkFF(const char* version, const void* vector) {
  receivedVector = vector;
  return strcmp(version, "1.0.1") == 0;
}
#elif defined(DECLINES)
EXPORTED int QX_linkFF(const char* version, const void* vector) { return !version && !vector; }
#endif
