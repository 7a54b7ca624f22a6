// The arguments that describe tasks: Tasks, a vector with a vector of task names for each resource, and
// records from the names to the starts (Start), the durations (Dur) and the uses (Use) of the tasks.
#pragma once

#include <optional>
#include <vector>

#include "constraints/expectation.h"
#include "constraints/fd_module.h"

#define QX_TYPE_TASKS "vector of vector of literal"
#define QX_RECORD_OF "record of "
// The types of Tasks, Start and Dur, with which every builtin of the module begins.
#define QX_TASK_TYPES QX_TYPE_TASKS "," QX_RECORD_OF QX_TYPE_FD "," QX_RECORD_OF QX_TYPE_INT
// Those of a builtin that serves a distribution strategy: Tasks Start Dur Stream Flag.
#define QX_STRATEGY_TYPES QX_TASK_TYPES ",stream," QX_TYPE_INT

namespace expect {

template <Check element>
inline constexpr Check properRecordOf = by<&ArgExpectation::expectProperRecordOf, element>;

inline constexpr Check taskNames = vectorOf<vectorOf<literal>>;

}  // namespace expect

// Tasks of one or more resources, resource after resource, each in the order of its vector of names.
struct TaskList {
  std::vector<TermWord> starts;
  std::vector<int> durations, uses;
  std::vector<int> counts;  // Of each resource.
  int capacity = 0;

  int size() const { return static_cast<int>(starts.size()); }
};

// Adds the tasks that the names name, and notes their starts in the checker that is to impose. False when a
// name is not a feature of every record; `uses` may be 0.
bool addTasks(TaskList& list, TermWord names, TermWord start, TermWord dur, TermWord uses,
              ArgExpectation* checker = nullptr);

// The message of that type error.
const char* missingTaskMessage(bool withUses);

// The builtins whose propagator serves a distribution strategy: Tasks Start Dur Stream Flag, of which only
// the stream wakes the propagator. For a ready call, the tasks of all resources; else `status` is to be
// returned.
std::optional<TaskList> checkStrategyCall(PropagatorCall& call, BuiltinStatus& status);

// Binds the variable of a request to the answer. False when they do not unify.
bool answerRequest(TermWord variable, TermWord answer);

// The builtins that impose a propagator for each resource: Tasks Start Dur, and for a cumulative resource
// Use and Caps, and maybe EdgeFinding. `make` builds the propagator of one resource.
enum class ResourceKind { Unary, Cumulative, CumulativeWithSwitch };
using MakeResource = Propagator* (*)(const TaskList& tasks, int edgeFinding);
BuiltinStatus imposeOnEachResource(BuiltinFunction builtin, TermWord* x, const int* locations,
                                   ResourceKind kind, MakeResource make);
