/* The types that the emulator and its native modules share. Modules include qx.h, not this file. */
#pragma once

#include <stddef.h>
#include <stdint.h>

/* A module is loaded only by an emulator of the version that it was built for. */
#define QX_VERSION "1.0.1"

/* A value or a reference to a variable. The word 0 stands for no term. */
typedef uint32_t TermWord;

/* What a builtin answers. */
typedef enum BuiltinStatus {
  StatusFail = 0,
  StatusProceed = 1,
  StatusSuspend = 2,       /* Wait for the variables named so far, then call the builtin again. */
  StatusRaise = 5,         /* Raise the pending exception. */
  StatusYield = 1024,      /* Proceed, but let the other threads run first. */
  StatusRunPending = 1025, /* Proceed once the queued calls have run. */
  StatusRaiseFillIn =
      1026 /* Put the builtin's name and arguments into the pending type error and raise it. */
} BuiltinStatus;

/* Argument i is x[locations[i]], or x[i] when locations is null. Outputs follow the inputs. */
typedef BuiltinStatus (*BuiltinFunction)(TermWord* x, const int* locations);

/* One row of a module's table. A row with a null name ends the table. */
typedef struct BuiltinDescriptor {
  const char* name;
  int16_t inArity;
  int16_t outArity;
  BuiltinFunction function;
} BuiltinDescriptor;

/* Called while its descriptor is ready; answers non-zero when it need not be called again. */
typedef int (*IoHandler)(int descriptor, void* argument);

/* A pickle in a block from malloc. */
typedef struct QX_Datum {
  char* data;
  size_t size;
} QX_Datum;

typedef struct Arity Arity;
typedef struct Board Board;
typedef struct ThreadRecord ThreadRecord;
#ifdef __cplusplus
class MarshalStream;
class QX_Extension;
#else
typedef struct MarshalStream MarshalStream;
typedef struct QX_Extension QX_Extension;
#endif

/* Reads what an extension's marshal operation wrote; answers 0 when the bytes are malformed. */
typedef TermWord (*QX_ExtensionReader)(MarshalStream* stream);
