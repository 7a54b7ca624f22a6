// The chain that ends a family of programs together. Each one names itself in the environment variable
// QXPPID for the programs that it starts, and ends as soon as the process named for it has ended. That
// process need not be its parent in the kernel's sense: a shell may stand between them.
#pragma once

#include <optional>

// The process that QXPPID names, or nothing when the variable is not set.
std::optional<int> namedParent();

// Sets QXPPID to this process.
void nameSelfAsParent();

// Starts a thread that ends this process with status 0, running no clean-up, once process `pid` has ended.
// `report` gets the message when the process cannot be watched, and on that thread when the wait fails.
void watchParent(int pid, void (*report)(const char* message));
