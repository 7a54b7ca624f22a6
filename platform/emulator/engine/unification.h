// The slow paths of the instructions that build and unify terms.
#pragma once

#include "engine/control.h"

// It decides the reason given for a failure, and where a unification that must wait starts again.
enum class UnifyContext { Registers, Pattern, Field };

// EngineProceed when the terms have become equal.
EngineResult unifyOrStop(TermWord a, TermWord b, UnifyContext context);

// A getRecord or getList on anything but its structure.
EngineResult getStructure(TermWord term, TermWord label, ArityWord arity);
EngineResult getListWithHead();

EngineResult setPredicateRef();
EngineResult allocateEnvironment();
EngineResult freeLargeEnvironment();
