// Running one thread, and acting on why it stopped: that is where guards commit, boards fail, exceptions find
// their handlers and spaces become stable.
#pragma once

// A thread must be runnable. Its board may stay installed afterwards.
void runNextThread();

// The failure spreads upward for as long as it leaves an actor without a clause.
void failCurrentBoard();
