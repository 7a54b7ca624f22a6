// What a program says when it installs or removes a fault handler or a watcher.
#pragma once

#include "builtins/args.h"
#include "libdp/fault_conditions.h"

enum class WatcherFlag : uint32_t {
  Retry = 1,       // The operation that met the problem is tried again after the handler.
  AllThreads = 4,  // The handler serves every thread.
  Handler = 8,  // It runs in the thread that meets the problem. A watcher runs once, in a thread of its own.
  Mirrored = 16,  // The state cell of this object has a copy.
};

struct FaultHandlerRequest {
  bool isHandler() const { return kind.has(WatcherFlag::Handler); }

  Flags<WatcherFlag> kind;
  FaultConditions conditions = 0;
  ThreadRecord* thread = nullptr;  // Of a handler for one thread.
  TermWord entity = 0;             // None for the default handler.
  TermWord procedure = 0;
};

// Of a builtin's arguments Spec and Procedure.
Expected<FaultHandlerRequest> parseFaultSpec(const Args& args);

BuiltinStatus raiseIncorrectFaultSpec();
