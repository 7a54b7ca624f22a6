// Threads that work beside a program's main thread.
#pragma once

// Runs `body` on a new detached thread, which never receives a signal sent to the process. False when the
// system has no thread to give.
bool startBackgroundThread(void (*body)(void* argument), void* argument);
