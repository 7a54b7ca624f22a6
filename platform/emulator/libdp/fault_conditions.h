// The problems that a distributed entity can have, and the terms by which programs know them.
#pragma once

#include <cstdint>

#include "include/qx_types.h"

// A set of these. The values are those on the wire.
using FaultConditions = uint32_t;

// The entity cannot be used from here, for now or for good.
inline constexpr FaultConditions TempFail = 1;
inline constexpr FaultConditions PermFail = 2;

// All or some of the other sites that know it have failed.
inline constexpr FaultConditions PermAll = 4;
inline constexpr FaultConditions TempAll = 8;
inline constexpr FaultConditions PermSome = 16;
inline constexpr FaultConditions TempSome = 32;

// Only in a specification: the empty list, and `any`.
inline constexpr FaultConditions NoCondition = 64;
inline constexpr FaultConditions AnyCondition = 128;

inline constexpr FaultConditions SiteProblems = TempFail | PermFail;
inline constexpr FaultConditions RemoteProblems = PermAll | TempAll | PermSome | TempSome;
inline constexpr FaultConditions PermanentProblems = PermFail | PermAll | PermSome;
inline constexpr FaultConditions ContentsLost = PermanentProblems;

// The condition that a term names, or 0.
FaultConditions faultConditionBits(TermWord condition);

// The list of the conditions, without those that a graver one implies. `info` says what has failed for good:
// owner, state, or 0 for nothing.
TermWord conditionTerm(FaultConditions conditions, TermWord info = 0);
