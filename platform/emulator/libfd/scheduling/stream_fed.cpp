// Constraints over variables that keep arriving: Schedule.disjunctiveStream keeps the tasks of one resource
// from overlapping, and FDP.distinctStream keeps variables pairwise different. The program appends new
// members to a stream; each run takes in what has arrived, waits for the new variables too, and propagates
// over all of them. Nothing is ever removed, and the constraint ends once the stream is closed and every
// member determined.
#include <vector>

#include "constraints/stream_view.h"
#include "constraints/vectors.h"
#include "libfd/builtins.h"
#include "libfd/scheduling/builtins.h"
#include "libfd/scheduling/profiles.h"
#include "libfd/scheduling/tasks.h"
#include "terms/record.h"

namespace {

// A variable that must be a finite domain, and a free one becomes one.
bool becomesFdVariable(TermWord term) {
  const TermWord word = qx_deref(term);
  if (FdRules::isVariable(word)) return true;
  return qx_isVarWord(word) && qx_varStatus(word) == VarStatus::Free && tellFd(term) == StatusProceed;
}

// A start is such a variable or a finite-domain integer.
bool becomesFiniteDomain(TermWord term) { return isFdInteger(qx_deref(term)) || becomesFdVariable(term); }

// Appends the members that have arrived, and waits for their variables as well.
template <class Member>
void takeIn(std::vector<Member>& arrived, TermArray& terms, auto&& store) {
  const int old = terms.size();
  terms.resize(old + static_cast<int>(arrived.size()));
  for (int index = old; index < terms.size(); ++index) {
    // The one read last takes the first new place.
    const Member& member = arrived[arrived.size() - 1 - (index - old)];
    store(index, member);
    suspendOnVar(terms[index]);
  }
}

// The end of a run: the stream is closed and every member determined, or it waits.
PropagateResult leaveStream(StreamView& stream, TermWord& field, bool anyOpen) {
  field = stream.tail();
  const bool streamOpen = stream.leave();
  return anyOpen || streamOpen ? PropSleep : PropEntailed;
}

struct Task {
  TermWord start;
  int duration;
};

class DisjunctiveStreamPropagator
    : public PropagatorOf<DisjunctiveStreamPropagator, disjunctiveStreamProfile> {
 public:
  DisjunctiveStreamPropagator(TermArray starts, IntArray durations, TermWord stream)
      : starts_(std::move(starts)), durations_(std::move(durations)), stream_(stream) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(starts_, durations_, stream_); }
  TermWord getParameters() const override { return makeParameters(stream_); }

  PropagateResult propagate() override {
    StreamView stream(stream_);
    std::vector<Task> arrived;
    for (TermWord element; (element = stream.get());) {
      const TermWord word = qx_deref(element);
      if (!qx_isProperRecord(word) || !qx_isTuple(word)) continue;  // Not a task, and not meant to be.
      if (!isTask(word)) return PropFailed;
      arrived.push_back({RecordView(word)[0], qx_smallIntValue(qx_deref(RecordView(word)[1]))});
    }
    if (!stream.isValid()) return PropFailed;
    if (!arrived.empty()) {
      durations_.resize(durations_.size() + static_cast<int>(arrived.size()));
      takeIn(arrived, starts_, [&](int index, const Task& task) {
        starts_[index] = task.start;
        durations_[index] = task.duration;
      });
    }
    TaskRun tasks(starts_, durations_);
    if (!settlePairs(tasks)) return PropFailed;
    return leaveStream(stream, stream_, tasks.leave() == PropSleep);
  }

 private:
  // '#'(Start Duration)
  static bool isTask(TermWord tuple) {
    const RecordView record(tuple);
    return record.label() == atoms::hash && record.width() >= 2 && qx_isSmallInt(qx_deref(record[1])) &&
           becomesFiniteDomain(record[0]);
  }

  TermArray starts_;
  IntArray durations_;
  TermWord stream_;
};

class DistinctStreamPropagator : public PropagatorOf<DistinctStreamPropagator, distinctStreamProfile> {
 public:
  DistinctStreamPropagator(TermArray vars, TermWord stream) : vars_(std::move(vars)), stream_(stream) {}

  void updateHeapRefs(bool /*collecting*/) override { collectFields(vars_, stream_); }
  TermWord getParameters() const override { return makeParameters(stream_); }

  PropagateResult propagate() override {
    StreamView stream(stream_);
    std::vector<TermWord> arrived;
    for (TermWord element; (element = stream.get());) {
      if (!becomesFdVariable(element)) return PropFailed;
      arrived.push_back(element);
    }
    if (!stream.isValid()) return PropFailed;
    takeIn(arrived, vars_, [&](int index, TermWord member) { vars_[index] = member; });
    // A member that arrives may be one already there, whatever has been unified.
    const std::span<const TermWord> members(vars_);
    if (isUnifyFlagged() || !arrived.empty()) {
      const std::span<const int> first = findEqualVars(members);
      for (size_t index = 0; index < first.size(); ++index) {
        if (first[index] >= 0 && first[index] != static_cast<int>(index)) return PropFailed;
      }
    }
    FdViews views(members);
    if (!eliminate(views)) return PropFailed;
    return leaveStream(stream, stream_, views.leave());
  }

 private:
  // The values of determined members are taken from the others, until that determines no more.
  static bool eliminate(FdViews& views) {
    FiniteDomain taken;
    for (int index = views.size() - 1; index >= 0; --index) {
      const FiniteDomain& domain = *views[index];
      if (!domain.isSingleton()) continue;
      if (taken.contains(domain.min())) return false;
      taken.add(domain.min());
    }
    for (int index = views.size() - 1; index >= 0; --index) {
      FiniteDomain& domain = *views[index];
      if (domain.isSingleton()) continue;
      if (domain.subtract(taken) == 0) return false;
      if (domain.isSingleton()) {
        taken.add(domain.min());
        index = views.size();  // From the last member again.
      }
    }
    return true;
  }

  TermArray vars_;
  TermWord stream_;
};

}  // namespace

BuiltinStatus BIschedDisjunctiveStream(TermWord* x, const int* locations) {
  PropagatorCall call(BIschedDisjunctiveStream, x, locations, 3,
                      QX_VECTOR_OF QX_TYPE_FD "," QX_VECTOR_OF QX_TYPE_INT ",stream");
  call.require(0, expect::vectorOf<expect::intVarAny>).require(1, expect::vectorOf<expect::integer>);
  call.require(2, expect::stream);
  if (!call.ready()) return call.status();
  const int count = vectorSize(call[0]);
  if (vectorSize(call[1]) < count) return call.typeError(1);
  const IntArray durations = makeIntArray(call[1]);
  return call.impose(new DisjunctiveStreamPropagator(
      makeTermArray(call[0]), IntArray::copyOf({durations.data(), size_t(count)}), call[2]));
}

BuiltinStatus BIfdDistinctStream(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdDistinctStream, x, locations, 2, QX_VECTOR_OF QX_TYPE_FD ",stream");
  call.require(0, expect::vectorOf<expect::intVarAny>).require(1, expect::stream);
  if (!call.ready()) return call.status();
  return call.impose(new DistinctStreamPropagator(makeTermArray(call[0]), call[1]));
}
