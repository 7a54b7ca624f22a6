// The shapes of the propagators of one resource. They run after the monotonic propagators of their space,
// and hold their tasks in an order of their own, which the quicksort decides for equal keys.
#pragma once

#include "libfd/scheduling/task_arguments.h"
#include "libfd/scheduling/tasks.h"

// Decreasing duration, or decreasing energy, or as the names come.
enum class TaskOrder { AsGiven, ByDuration, ByEnergy };

std::vector<int> taskOrder(const TaskList& tasks, TaskOrder order);

class UnaryResource : public NonMonotonic<VectorIntsPropagator> {
 public:
  UnaryResource(const TaskList& tasks, TaskOrder order);

 protected:
  TaskRun openRun() const { return TaskRun(xs_, ms_); }
};

class CumulativeResource : public NonMonotonic<TaskUsePropagator> {
 public:
  CumulativeResource(const TaskList& tasks, TaskOrder order);

 protected:
  TaskRun openRun() const { return TaskRun(xs_, ds_, us_, cap_); }
};
