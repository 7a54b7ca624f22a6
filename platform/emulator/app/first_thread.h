// The thread from which all programs start.
#pragma once

// Queues a thread that loads the initialisation functor from this file and calls its `apply` with the record
// export('Boot':export(obtain:OBTAIN_NATIVE)), through which the functor reaches every module. Until it has
// the `apply`, an exception that nothing catches ends the machine with status 1.
void startFirstThread(const char* initFile);
