// Job shops: each job is a chain of tasks, each task runs on a machine, and a machine runs one task at a
// time. Searches that order the tasks of each machine, through the scheduling propagators and the two
// strategies that talk to them over a stream.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "constraints/fd_variable.h"
#include "terms/atoms.h"
#include "terms/list.h"
#include "terms/record.h"
#include "tests/support/constraints/store.h"
#include "tests/support/machine/test_machine.h"

struct JobShop {
  struct Task {
    int machine, duration;
  };

  // Of Fisher and Thompson: 6 jobs on 6 machines, whose shortest makespan is 55.
  static JobShop fisherThompson6() {
    return {{
        {{2, 1}, {0, 3}, {1, 6}, {3, 7}, {5, 3}, {4, 6}},
        {{1, 8}, {2, 5}, {4, 10}, {5, 10}, {0, 10}, {3, 4}},
        {{2, 5}, {3, 4}, {5, 8}, {0, 9}, {1, 1}, {4, 7}},
        {{1, 5}, {0, 5}, {2, 5}, {3, 3}, {4, 8}, {5, 9}},
        {{2, 9}, {1, 3}, {4, 5}, {5, 4}, {0, 3}, {3, 1}},
        {{1, 3}, {3, 3}, {5, 9}, {0, 10}, {4, 4}, {2, 1}},
    }};
  }

  // The same with every time multiplied.
  JobShop scaled(int factor) const {
    JobShop shop = *this;
    for (auto& job : shop.jobs) {
      for (Task& task : job) task.duration *= factor;
    }
    return shop;
  }

  // The tasks in the order of the jobs, and those of each machine in that order.
  std::vector<Task> tasks() const {
    std::vector<Task> all;
    for (const auto& job : jobs) all.insert(all.end(), job.begin(), job.end());
    return all;
  }
  std::vector<std::vector<int>> machines() const {
    std::vector<std::vector<int>> onMachine;
    const std::vector<Task> all = tasks();
    for (int t = 0; t < static_cast<int>(all.size()); ++t) {
      if (all[t].machine >= static_cast<int>(onMachine.size())) onMachine.resize(all[t].machine + 1);
      onMachine[all[t].machine].push_back(t);
    }
    return onMachine;
  }

  std::vector<std::vector<Task>> jobs;
};

// How the machines are kept.
enum class Keeping {
  Disjunctive,
  CpIterate,
  TaskIntervals,
  CpIterateCap,  // With capacity 1, and with edge finding.
  CumulativeTI,
  FirstsLasts,         // cpIterate, and the strategy that places a task first or last on a machine.
  TaskIntervalsProof,  // disjunctive, and the strategy that orders the pairs of tasks that it is offered.
};

// A search for a schedule of the shop within a makespan.
class JobShopSearch {
 public:
  // A cumulative machine has the use factor as its capacity, and each task uses as much.
  JobShopSearch(JobShop shop, Keeping keeping, int collectEvery = 0, int useFactor = 1)
      : shop_(std::move(shop)),
        keeping_(keeping),
        collectEvery_(collectEvery),
        useFactor_(useFactor),
        tasks_(shop_.tasks()),
        machines_(shop_.machines()) {}

  bool canFinishBy(int makespan) {
    TestSpace space([&] { return post(makespan); });
    if (keeping_ == Keeping::FirstsLasts) return placeFirstOrLast(space, atoms::nil);
    if (keeping_ == Keeping::TaskIntervalsProof) return orderOffered(space, atoms::nil);
    return orderPairs(space);
  }

  int nodes() const { return nodes_; }

 private:
  struct Window {
    int64_t est, lst;
  };

  static std::string nameOf(int t) { return 't' + std::to_string(t); }

  // [Starts Stream]
  TermWord post(int makespan) {
    std::vector<TermWord> starts;
    std::vector<Field> startFields, durationFields, useFields;
    const TermWord projectEnd = newFdVar(0, makespan);
    for (int t = 0; t < static_cast<int>(tasks_.size()); ++t) {
      starts.push_back(newFdVar(0, makespan - tasks_[t].duration));
      const TermWord name = qx_atomFromString(nameOf(t));
      startFields.push_back({name, starts.back()});
      durationFields.push_back({name, qx_makeSmallInt(tasks_[t].duration)});
      useFields.push_back({name, qx_makeSmallInt(useFactor_)});
    }
    int t = 0;
    for (const auto& job : shop_.jobs) {
      for (size_t k = 0; k + 1 < job.size(); ++k, ++t) precede(starts[t], t, starts[t + 1]);
      precede(starts[t], t, projectEnd);
      ++t;
    }
    ListBuilder resources, capacities;
    for (const std::vector<int>& machine : machines_) {
      ListBuilder names;
      for (const int task : machine) names.add(qx_atomFromString(nameOf(task)));
      resources.add(names.finish());
      capacities.add(qx_makeSmallInt(useFactor_));
    }
    const TermWord tasks = resources.finish(), start = qx_makeRecord(atoms::record, startFields);
    const TermWord dur = qx_makeRecord(atoms::record, durationFields);
    const TermWord use = qx_makeRecord(atoms::record, useFields), caps = capacities.finish();
    startFields.push_back({atoms::pe, projectEnd});
    const TermWord startAndEnd = qx_makeRecord(atoms::record, startFields);
    const TermWord stream = qx_makeVariable();
    switch (keeping_) {
      case Keeping::Disjunctive: ::post("Schedule.disjunctive", {tasks, start, dur}); break;
      case Keeping::CpIterate: ::post("Schedule.cpIterate", {tasks, start, dur}); break;
      case Keeping::TaskIntervals: ::post("Schedule.taskIntervals", {tasks, start, dur}); break;
      case Keeping::CpIterateCap:
        ::post("Schedule.cpIterateCap", {tasks, start, dur, use, caps, qx_makeSmallInt(1)});
        break;
      case Keeping::CumulativeTI: ::post("Schedule.cumulativeTI", {tasks, start, dur, use, caps}); break;
      case Keeping::FirstsLasts:
        ::post("Schedule.cpIterate", {tasks, start, dur});
        ::post("Schedule.firstsLasts", {tasks, start, dur, stream, qx_makeSmallInt(0)});
        break;
      case Keeping::TaskIntervalsProof:
        ::post("Schedule.disjunctive", {tasks, start, dur});
        ::post("Schedule.taskIntervalsProof", {tasks, startAndEnd, dur, stream, qx_makeSmallInt(0)});
        break;
    }
    return qx_makeList({qx_makeList(starts), stream});
  }

  void precede(TermWord before, int t, TermWord after) const {
    ::post("FDP.lessEqOff", {before, after, qx_makeSmallInt(-tasks_[t].duration)});
  }

  static Window windowOf(TermWord start) {
    const TermWord word = qx_deref(start);
    if (qx_isSmallInt(word)) return {qx_smallIntValue(word), qx_smallIntValue(word)};
    const FiniteDomain* domain = fdDomainOf(word);
    return {domain->min(), domain->max()};
  }

  // Every branch is a clone of its node, and now and then the heap is collected.
  bool visit(TestSpace& space) {
    ++nodes_;
    if (collectEvery_ > 0 && nodes_ % collectEvery_ == 0) TestMachine::collect();
    return !space.isFailed();
  }

  // Takes two tasks of a machine that have not been ordered and may still overlap, and tries them in either
  // order. `ordered` has a mark for each pair that has been.
  bool orderPairs(TestSpace space, std::vector<bool> ordered = {}) {
    if (!visit(space)) return false;
    const int n = static_cast<int>(tasks_.size());
    ordered.resize(n * n);
    const std::vector<TermWord> starts = elementsOf(elementsOf(space.root())[0]);
    for (const std::vector<int>& machine : machines_) {
      for (size_t i = 0; i < machine.size(); ++i) {
        for (size_t j = i + 1; j < machine.size(); ++j) {
          const int a = machine[i], b = machine[j];
          const Window x = windowOf(starts[a]), y = windowOf(starts[b]);
          if (ordered[a * n + b] || x.lst + tasks_[a].duration <= y.est ||
              y.lst + tasks_[b].duration <= x.est)
            continue;
          ordered[a * n + b] = true;
          const auto then = [&](TestSpace next) { return orderPairs(next, ordered); };
          const bool aFirst = x.est <= y.est;
          return tryOrder(space, aFirst ? a : b, aFirst ? b : a, then) ||
                 tryOrder(space, aFirst ? b : a, aFirst ? a : b, then);
        }
      }
    }
    return true;  // Every start can take its smallest value.
  }

  // A copy of the space in which one task precedes another, searched on.
  bool tryOrder(const TestSpace& space, int before, int after, const std::function<bool(TestSpace)>& next) {
    TestSpace branch = space.clone();
    branch.run([&](TermWord root) {
      const std::vector<TermWord> starts = elementsOf(elementsOf(root)[0]);
      precede(starts[before], before, starts[after]);
    });
    return next(branch);
  }

  // Puts a request with the choice on the stream, and answers the reply, or 0 when the space has failed.
  static TermWord request(TestSpace& space, const Root& choice) {
    space.run([&](TermWord root) {
      TermWord tail = elementsOf(root)[1];
      while (qx_isPair(qx_deref(tail))) tail = qx_tail(qx_deref(tail));
      const TermWord message = qx_makeTuple(atoms::dist, {choice, qx_makeVariable()});
      postEqual(tail, qx_makePair(message, qx_makeVariable()));
    });
    if (space.isFailed()) return 0;
    TermWord stream = qx_deref(elementsOf(space.root())[1]), last = 0;
    for (; qx_isPair(stream); stream = qx_deref(qx_tail(stream))) last = qx_head(stream);
    return qx_deref(RecordView(qx_deref(last))[1]);
  }

  // Kind#Candidates#Remaining#Machine: each candidate in turn goes first (or last) among the remaining tasks.
  // The terms that it keeps are rooted, since each branch runs the machine.
  bool placeFirstOrLast(TestSpace space, const Root& choice) {
    if (!visit(space)) return false;
    const Root reply = request(space, choice);
    if (!reply) return false;
    if (reply == atoms::finished) return orderPairs(space);
    const std::vector<Root> fields = rootedElementsOf(reply);
    const bool firsts = fields[0] == atoms::firsts;
    const std::vector<int>& machine = machines_[qx_smallIntValue(fields[3])];
    for (const TermWord candidate : elementsOf(fields[1])) {
      const int index = qx_smallIntValue(candidate);
      TestSpace branch = space.clone();
      branch.run([&](TermWord root) {
        const std::vector<TermWord> starts = elementsOf(elementsOf(root)[0]);
        for (const TermWord other : elementsOf(fields[2])) {
          const int t = machine[qx_smallIntValue(other)], c = machine[index];
          if (t == c) continue;
          firsts ? precede(starts[c], c, starts[t]) : precede(starts[t], t, starts[c]);
        }
      });
      if (placeFirstOrLast(branch, qx_makeHashPair(candidate, names::unit))) return true;
    }
    return false;
  }

  // R#A#B: A before B on machine R, and else B before A.
  bool orderOffered(TestSpace space, const Root& decision) {
    if (!visit(space)) return false;
    const Root reply = request(space, decision);
    if (!reply) return false;
    if (qx_isSmallInt(reply)) return orderPairs(space);
    const std::vector<Root> fields = rootedElementsOf(reply);
    const std::vector<int>& machine = machines_[qx_smallIntValue(fields[0])];
    const int a = qx_smallIntValue(fields[1]), b = qx_smallIntValue(fields[2]);
    const auto decide = [&](int first, int second) {
      return tryOrder(space, machine[first], machine[second], [&](TestSpace next) {
        return orderOffered(
            next, qx_makeTuple(atoms::hash, {fields[0], qx_makeSmallInt(first), qx_makeSmallInt(second)}));
      });
    };
    return decide(a, b) || decide(b, a);
  }

  JobShop shop_;
  Keeping keeping_;
  int collectEvery_;
  int useFactor_;
  std::vector<JobShop::Task> tasks_;
  std::vector<std::vector<int>> machines_;
  int nodes_ = 0;
};
