// How the machine tells the debugger what traced threads do. Start-up fills it.
#pragma once

#include "machine/task_stack.h"

struct DebugHooks {
  void (*eventBlocked)(ThreadRecord* thread) = [](ThreadRecord*) {};
  void (*eventReady)(ThreadRecord* thread) = [](ThreadRecord*) {};
  void (*eventTerm)(ThreadRecord* thread) = [](ThreadRecord*) {};
  void (*eventUpdate)(ThreadRecord* thread) = [](ThreadRecord*) {};
  void (*stopAtBreakpoint)(ThreadRecord* thread) = [](ThreadRecord*) {};

  // These stop the current thread.
  void (*eventException)(ThreadRecord* thread, TermWord exception) = [](ThreadRecord*, TermWord) {};
  void (*eventEntry)(DebugFrame* frame, int frameId) = [](DebugFrame*, int) {};
  void (*eventExit)(DebugFrame* frame, int frameId) = [](DebugFrame*, int) {};

  // For the descriptions of task stacks.
  TermWord (*threadValue)(ThreadRecord* thread) = nullptr;
  TermWord (*frameRecord)(DebugFrame* frame, const char* label, ThreadRecord* thread, int frameId) = nullptr;
};

inline DebugHooks debugHooks;

TermWord debugFrameVariables(const DebugFrame& frame);
