/*
 * Lays out the tasks of one resource in a propagator's arrays, sorted as the propagator asks.
 * taskOrder yields a single permutation, which each constructor applies to all its arrays, so
 * position t means the same task throughout.
 */
#include "libfd/scheduling/resource_shapes.h"

std::vector<int> taskOrder(const TaskList& tasks, TaskOrder order) {
  // ByEnergy needs a list filled with uses. Widening first keeps the product from overflowing int.
  const auto energy = [&](int t) { return int64_t{tasks.durations[t]} * tasks.uses[t]; };
  switch (order) {
    case TaskOrder::ByDuration:
      // Durations 3, 5, 4 give the indices 1, 2, 0.
      return sortedIndices(tasks.size(),
                           [&](int a, int b) { return tasks.durations[a] > tasks.durations[b]; });
    case TaskOrder::ByEnergy:
      return sortedIndices(tasks.size(), [&](int a, int b) { return energy(a) > energy(b); });
    case TaskOrder::AsGiven: break;
  }
  std::vector<int> indices(tasks.size());
  for (int t = 0; t < tasks.size(); ++t) indices[t] = t;
  return indices;
}

UnaryResource::UnaryResource(const TaskList& tasks, TaskOrder order) : NonMonotonic(tasks.size()) {
  const std::vector<int> indices = taskOrder(tasks, order);
  for (int t = 0; t < tasks.size(); ++t) {
    xs_[t] = tasks.starts[indices[t]];
    ms_[t] = tasks.durations[indices[t]];
  }
}

CumulativeResource::CumulativeResource(const TaskList& tasks, TaskOrder order)
    : NonMonotonic(tasks.size(), tasks.capacity) {
  const std::vector<int> indices = taskOrder(tasks, order);
  for (int t = 0; t < tasks.size(); ++t) {
    xs_[t] = tasks.starts[indices[t]];
    ds_[t] = tasks.durations[indices[t]];
    us_[t] = tasks.uses[indices[t]];
  }
}
