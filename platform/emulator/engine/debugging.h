// The instructions that code compiled for the debugger or the profiler holds.
#pragma once

#include "engine/control.h"

EngineResult enterDebugFrame();
EngineResult exitDebugFrame();
EngineResult dropForgottenDebugFrame();

EngineResult enterProfile();
EngineResult leaveProfile();
