// The scheduling propagators against brute force.
#include "tests/support/constraints/oracle.h"

#include <algorithm>

#include "constraints/vectors.h"
#include "terms/list.h"
#include "terms/record.h"

#include "tests/support/constraints/store.h"
#include "tests/support/machine/machine_test.h"

using namespace shape;

namespace {

using ScheduleOracle = MachineTest;

// Skips the first character and reads the rest as a decimal number, so t01 gives 1. That number is
// the task's position in the records of starts, durations and uses. std::stoi throws if no digits
// follow.
int taskOf(const Value& name) { return std::stoi(name.atom.substr(1)); }

// Up to so many resources, each with some of the tasks in some order. A task may use several.
Shape resources(int most) {
  // The lambda copies its captures because the Shape is drawn only after this function has
  // returned.
  return Shape([=](Instance& instance) {
    // As lists or as tuples.
    const auto vector = [&] { return Value{instance.oneIn(3) ? Value::Tuple : Value::List}; };
    // Each call of vector() draws afresh, so the outer vector and each resource may differ in
    // form.
    Value all = vector();
    const int count = instance.between(1, most);
    for (int r = 0; r < count; ++r) {
      Value names = vector();
      for (int t = 0; t < instance.length; ++t) {
        // A lone resource gets every task. With more of them, each may skip tasks, so a resource
        // can be empty and a task can belong to none.
        if (count == 1 || !instance.oneIn(3))
          names.items.push_back({.kind = Value::Atom, .atom = featureName(t)});
      }
      // Order has no bearing on the expected answer, since isUnary and isWithin treat their tasks
      // symmetrically.
      std::ranges::shuffle(names.items, instance.random);
      all.items.push_back(names);
    }
    return all;
  });
}

Shape listOf(const Shape& element, int least, int most) {
  return Shape([=](Instance& instance) {
    Value list{Value::List};
    // The length is drawn once, in the initializer, and the loop then fills the list up to it. A
    // draw of 0 gives the empty list.
    for (int count = instance.between(least, most); list.size() < count;)
      list.items.push_back(element.draw(instance));
    return list;
  });
}

Shape tuple(std::vector<Shape> fields) {
  return Shape([=](Instance& instance) {
    Value tuple{Value::Tuple};
    for (const Shape& field : fields) tuple.items.push_back(field.draw(instance));
    return tuple;
  });
}

// A task runs over the half-open interval from start to start + duration. Only isWithin reads use,
// so the unary callers put 1 there.
struct Task {
  int64_t start, duration, use;
};

// No two tasks of a resource overlap.
bool isUnary(const std::vector<Task>& tasks) {
  for (size_t i = 0; i < tasks.size(); ++i) {
    for (size_t j = i + 1; j < tasks.size(); ++j) {
      const Task &a = tasks[i], &b = tasks[j];
      // Both comparisons are strict, so tasks may touch: start 0 with duration 5 allows a start at
      // 5. A task of duration 0 at 2 still clashes with one running from 0 to 4, while at 0 or 4
      // it does not.
      if (a.start + a.duration > b.start && b.start + b.duration > a.start) return false;
    }
  }
  return true;
}

// At no time do the running tasks use more than the capacity.
bool isWithin(const std::vector<Task>& tasks, int64_t capacity) {
  // The load rises only where some task starts, so its peak is found by probing the starts alone.
  // A task of duration 0 adds nothing to any load.
  for (const Task& probe : tasks) {
    int64_t load = 0;
    for (const Task& task : tasks) {
      if (task.start <= probe.start && probe.start < task.start + task.duration) load += task.use;
    }
    if (load > capacity) return false;
  }
  return true;
}

// [Tasks Start Dur Use Caps]: each resource's tasks keep to it.
bool holdsOnEachResource(const Value& v, bool isCumulative) {
  for (int r = 0; r < v[0].size(); ++r) {
    std::vector<Task> tasks;
    for (const Value& name : v[0][r]) {
      const int t = taskOf(name);
      // Fields are read by position, not by feature. A unary call has no fourth argument, so v[3]
      // must be touched only in the cumulative case, and the same goes for v[4] below.
      tasks.push_back({v[1][t], v[2][t], isCumulative ? v[3][t].number : 1});
    }
    // A resource without tasks passes either check.
    if (!(isCumulative ? isWithin(tasks, v[4][r]) : isUnary(tasks))) return false;
  }
  return true;
}

const auto Unary = QX_WHERE(holdsOnEachResource(v, false));
// The sixth argument of cpIterateCap is not consulted, so whatever its value, the same schedules
// must remain.
const auto Cumulative = QX_WHERE(holdsOnEachResource(v, true));

const OracleOptions Small{.rounds = 120, .minLength = 1, .maxLength = 4};

TEST_F(ScheduleOracle, UnaryResources) {
  // Four tasks with seven starts each make at most 7^4 = 2401 assignments to enumerate. Durations
  // of 0 are included.
  const Shape starts = record(var(0, 6)), durations = record(integer(0, 3));
  // The rows with 4 or 5 tasks are tight. Five tasks on one resource with starts in 0 to 4 must
  // take all five starts, so only the last of them may last longer than 1.
  checkAgainstBruteForce({
      {"Schedule.disjunctive", {resources(2), starts, durations}, Unary, Small},
      {"Schedule.cpIterate", {resources(2), starts, durations}, Unary, Small},
      {"Schedule.taskIntervals", {resources(2), starts, durations}, Unary, Small},
      {"Schedule.cpIterate",
       {resources(1), record(var(0, 4)), record(integer(1, 3))},
       Unary,
       {.rounds = 120, .minLength = 4, .maxLength = 5}},
      {"Schedule.taskIntervals",
       {resources(1), record(var(0, 4)), record(integer(1, 3))},
       Unary,
       {.rounds = 120, .minLength = 4, .maxLength = 5}},
  });
}

TEST_F(ScheduleOracle, TwoTasks) {
  checkAgainstBruteForce({{"Schedule.disjoint_card",
                           {var(0, 8), integer(0, 4), var(0, 8), integer(0, 4)},
                           QX_WHERE(v[0] + v[1] <= v[2] || v[2] + v[3] <= v[0]),
                           {.rounds = 150}}});
}

TEST_F(ScheduleOracle, CumulativeResources) {
  // Durations begin at 1 because the propagators keep a task of duration 0 out of the inside of
  // another where the capacity is exceeded, whereas isWithin would accept it there.
  const Shape starts = record(var(0, 5)), durations = record(integer(1, 3)), uses = record(integer(0, 3));
  // There are two capacities even when one resource is drawn; holdsOnEachResource then reads just
  // the first.
  const Shape capacities = each(integer(1, 4), 2, 2);
  checkAgainstBruteForce({
      {"Schedule.cpIterateCap", {resources(2), starts, durations, uses, capacities, 1}, Cumulative, Small},
      {"Schedule.cpIterateCap",
       {resources(2), starts, durations, uses, capacities, oneOf({0, 2})},
       Cumulative,
       Small},
      {"Schedule.cumulativeTI", {resources(2), starts, durations, uses, capacities}, Cumulative, Small},
  });
}

// The last argument is a stream, whose elements are appended one at a time after the call.
std::function<void(const std::vector<TermWord>&)> appending(const char* builtin) {
  // The lambda keeps the bare pointer, so the name must outlive it, as a string literal does.
  return [builtin](const std::vector<TermWord>& arguments) {
    std::vector<TermWord> inputs = arguments;
    // Only the copy loses its last argument; the loop below still takes the elements from the
    // original. The builtin is thus posted with an unbound stream.
    TermWord tail = inputs.back() = qx_makeVariable();
    post(builtin, inputs);
    for (const TermWord element : elementsOf(arguments.back())) {
      const TermWord rest = qx_makeVariable();
      postEqual(tail, qx_makePair(element, rest));
      tail = rest;
    }
    // Closes the stream. With no elements, this is the only binding the tail receives.
    postEqual(tail, atoms::nil);
  };
}

bool isUnaryStream(const Value& v) {
  std::vector<Task> tasks;
  // The loop is bounded by the starts, because StreamFed draws two durations but possibly fewer
  // starts.
  for (int t = 0; t < v[0].size(); ++t) tasks.push_back({v[0][t], v[1][t], 1});
  for (const Value& task : v[2]) tasks.push_back({task[0], task[1], 1});
  return isUnary(tasks);
}

bool isDistinct(const Value& v) {
  std::vector<int64_t> values;
  for (const Value& x : v[0]) values.push_back(x);
  for (const Value& x : v[1]) values.push_back(x);
  // Sorting brings equal values together, so adjacent_find reaches the end exactly when all
  // differ.
  std::ranges::sort(values);
  return std::ranges::adjacent_find(values) == values.end();
}

// Members arrive as new variables, which then become what was drawn: an integer on the stream would fail it.
void postDistinctStream(const std::vector<TermWord>& arguments) {
  const std::vector<TermWord> elements = elementsOf(arguments[1]);
  std::vector<TermWord> members;
  for (size_t index = 0; index < elements.size(); ++index) members.push_back(qx_makeVariable());
  post("FDP.distinctStream", {arguments[0], qx_makeList(members)});
  // Must follow the post, or the list would already hold the drawn integers. Unlike with
  // appending, the whole list is there from the outset and only its members change.
  for (size_t index = 0; index < elements.size(); ++index) postEqual(members[index], elements[index]);
}

TEST_F(ScheduleOracle, StreamFed) {
  const Shape task = tuple({var(0, 6), integer(0, 3)});
  checkAgainstBruteForce({
      {"Schedule.disjunctiveStream",
       {each(var(0, 6), 0, 2), each(integer(0, 3), 2, 2), listOf(task, 0, 3)},
       QX_WHERE(isUnaryStream(v)),
       {.rounds = 150, .post = appending("Schedule.disjunctiveStream")}},
      {"FDP.distinctStream",
       {each(var(0, 3), 0, 2), listOf(oneOf({var(0, 3), integer(0, 3)}), 0, 3)},
       QX_WHERE(isDistinct(v)),
       {.rounds = 150, .post = postDistinctStream}},
  });
}

// The task intervals of the strategy must not lose a schedule either; the pairs keep the rest.
void postWithProof(const std::vector<TermWord>& arguments) {
  post("Schedule.disjunctive", arguments);
  std::vector<Field> starts;
  for (int t = 0; t < vectorSize(arguments[1]); ++t) {
    const TermWord feature = qx_atomFromString(featureName(t));
    starts.push_back({feature, qx_recordField(arguments[1], feature)});
  }
  // The strategy takes the start record with one more field, pe, so the record is rebuilt here
  // with the same start terms.
  starts.push_back({atoms::pe, qx_makeSmallInt(0)});
  const TermWord stream = qx_makeList({qx_makeTuple(atoms::dist, {atoms::nil, qx_makeVariable()})});
  post("Schedule.taskIntervalsProof",
       {arguments[0], qx_makeRecord(atoms::record, starts), arguments[2], stream, qx_makeSmallInt(0)});
}

TEST_F(ScheduleOracle, TaskIntervalsOfTheStrategy) {
  checkAgainstBruteForce({{"Schedule.taskIntervalsProof",
                           {resources(2), record(var(0, 6)), record(integer(0, 3))},
                           Unary,
                           {.rounds = 120, .minLength = 1, .maxLength = 4, .post = postWithProof}}});
}

// Instances on which plausible shortcuts go wrong.
TEST_F(ScheduleOracle, HardCases) {
  // A repeated name stands for one variable, so starts({x, x}) gives both tasks the same start.
  // With durations 1 and 3 they overlap whatever X is, and no schedule exists.
  const Shape x = named("X", {1, 2, 3}), y = named("Y", {1, 2});
  // From 0 to the end of a task of duration 2 at 134217726 is 134217728, which times capacity 16
  // is 2^31, just past a signed 32-bit integer. Four values keep the enumeration short.
  const Shape huge = var({0, 1, 134217000, 134217726});
  const auto tasks = [](std::vector<Shape> names) { return list({list(std::move(names))}); };
  // Builds a record from fields given by position; the rows use it for durations and uses as well.
  const auto starts = [](std::vector<Shape> fields) {
    return Shape([fields](Instance& instance) {
      Value record{Value::Record};
      for (const Shape& field : fields) record.items.push_back(field.draw(instance));
      return record;
    });
  };
  const Shape twoTasks = tasks({"t00", "t01"}), oneTask = tasks({"t00"});
  std::vector<OracleRow> rows{
      // Two tasks that share a start.
      {"Schedule.disjunctive", {twoTasks, starts({x, x}), starts({1, 3})}, Unary},
      {"Schedule.cpIterate", {twoTasks, starts({x, x}), starts({1, 3})}, Unary},
      {"Schedule.taskIntervals", {twoTasks, starts({x, x}), starts({1, 3})}, Unary},
      {"Schedule.cpIterateCap",
       {twoTasks, starts({x, x}), starts({1, 3}), starts({1, 1}), list({1}), 1},
       Cumulative},
      {"Schedule.cumulativeTI",
       {twoTasks, starts({x, x}), starts({1, 3}), starts({1, 1}), list({1})},
       Cumulative},
      {"Schedule.disjunctiveStream",
       {list({x}), list({1, 3}), list({tuple({x, 3})})},
       QX_WHERE(isUnaryStream(v)),
       {.post = appending("Schedule.disjunctiveStream")}},
      // Energies and windows beyond 32 bits.
      {"Schedule.cpIterateCap",
       {oneTask, starts({huge}), starts({2}), starts({1}), list({16}), 1},
       Cumulative},
      {"Schedule.cumulativeTI", {oneTask, starts({huge}), starts({2}), starts({1}), list({16})}, Cumulative},
      {"Schedule.cpIterateCap",
       {twoTasks, starts({huge, huge}), starts({134217727, 134217727}), starts({134217727, 1}),
        list({134217727}), 1},
       Cumulative},
      // A member that arrives twice, and one that becomes an integer.
      {"FDP.distinctStream",
       {list({named("Z", {1, 2}), y}), list({named("Z")})},
       QX_WHERE(isDistinct(v)),
       {.post = appending("FDP.distinctStream")}},
      {"FDP.distinctStream", {list({y}), list({1})}, QX_WHERE(isDistinct(v)), {.post = postDistinctStream}},
  };
  // Changes the rounds alone, so the post functions set in the rows stay in force.
  for (OracleRow& row : rows) row.options.rounds = 8;
  checkAgainstBruteForce(rows);
}

}  // namespace
