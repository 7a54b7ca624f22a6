// Choosing the variable to distribute on next, for the search strategies of the language. The tuple shrinks
// in place to its undetermined entries, so that later calls on the same tuple look only at those. The change
// is not trailed, as the strategies expect: called in a space on a tuple of an enclosing one, it drops
// entries that only the space has determined.
#include <array>
#include <vector>

#include "builtins/args.h"
#include "constraints/vectors.h"
#include "libfd/builtins.h"

namespace {

// What the criteria read of an entry. Whatever is not a finite-domain variable, a boolean variable in
// particular, counts as {0 1}. Counting the suspensions walks their list, so only the criterion that reads
// them counts them.
struct Candidate {
  Candidate() = default;
  Candidate(TermWord entry, bool countSuspensions) {
    const TermWord word = qx_deref(entry);
    if (!qx_isVarObject(word)) return;
    VarObject* variable = qx_varObject(word);
    if (countSuspensions) suspensions = qx_varSuspCount(variable);
    if (variable->kind != VarKindFd) return;
    const FiniteDomain& domain = *fdDomainOf(word);
    size = domain.size(), min = domain.min(), max = domain.max();
  }

  int size = 2;
  int min = 0;
  int max = 1;
  int suspensions = 0;
};

using Better = bool (*)(const Candidate& entry, const Candidate& chosen);

constexpr Better naive = [](const Candidate&, const Candidate&) { return false; };
constexpr Better smallerSize = [](const Candidate& entry, const Candidate& chosen) {
  return entry.size < chosen.size;
};
constexpr Better largerMax = [](const Candidate& entry, const Candidate& chosen) {
  return entry.max > chosen.max;
};
constexpr Better smallerMin = [](const Candidate& entry, const Candidate& chosen) {
  return entry.min < chosen.min;
};
constexpr Better moreSuspensions = [](const Candidate& entry, const Candidate& chosen) {
  if (entry.suspensions != chosen.suspensions) return entry.suspensions > chosen.suspensions;
  return entry.size < chosen.size;
};

bool isDetermined(const TermWord& field) { return qx_isSmallInt(qx_deref(qx_fieldTerm(&field))); }

// Moves the undetermined entries to the front and answers how many there are. An entry moves as the term it
// denotes, read before anything is overwritten; for a variable in place that is a reference to its field. A
// field that is a variable's own cell is never overwritten, since references point at it: when dropping the
// determined entries would overwrite one, the fields stay where they are, and the answer is negative.
int compact(std::span<TermWord> fields) {
  // The search calls this at every choice, and allocating the terms kept cost more than the rest of it.
  constexpr size_t OnStack = 64;
  std::array<TermWord, OnStack> near;
  std::vector<TermWord> far(fields.size() > OnStack ? fields.size() : 0);
  const std::span<TermWord> kept = far.empty() ? std::span<TermWord>(near) : std::span<TermWord>(far);
  size_t count = 0;
  for (size_t index = 0; index < fields.size(); ++index) {
    if (isDetermined(fields[index])) continue;
    if (index != count && qx_isVarWord(fields[count])) return -1;
    kept[count++] = qx_follow(qx_fieldTerm(&fields[index]));
  }
  for (size_t place = 0; place < count; ++place) {
    if (!qx_isVarWord(fields[place])) fields[place] = kept[place];
  }
  return static_cast<int>(count);
}

template <Better better>
BuiltinStatus BIselVar(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(tuple, args.value(0));
  if (!isProperTuple(tuple)) return raiseTypeError(0, "STuple");
  Record* record = qx_record(tuple);
  std::span<TermWord> fields{record->fields(), record->width()};

  if (const int kept = compact(fields); kept > 0) {
    record->arity = ArityWord::tuple(kept);
    fields = fields.first(kept);
  } else if (kept == 0) {
    return raiseTerm(qx_makeSmallInt(-1));
  }

  const TermWord* chosen = nullptr;
  Candidate best;
  for (const TermWord& field : fields) {
    if (isDetermined(field)) continue;
    const Candidate candidate{qx_fieldTerm(&field), better == moreSuspensions};
    if (!chosen || better(candidate, best)) {
      chosen = &field;
      best = candidate;
    }
  }
  if (!chosen) return raiseTerm(qx_makeSmallInt(-1));
  return args.result(1, qx_fieldTerm(chosen));
}

}  // namespace

BuiltinStatus BIfdSelVarNaive(TermWord* x, const int* locations) { return BIselVar<naive>(x, locations); }
BuiltinStatus BIfdSelVarSize(TermWord* x, const int* locations) {
  return BIselVar<smallerSize>(x, locations);
}
BuiltinStatus BIfdSelVarMax(TermWord* x, const int* locations) { return BIselVar<largerMax>(x, locations); }
BuiltinStatus BIfdSelVarMin(TermWord* x, const int* locations) { return BIselVar<smallerMin>(x, locations); }
BuiltinStatus BIfdSelVarNbSusps(TermWord* x, const int* locations) {
  return BIselVar<moreSuspensions>(x, locations);
}
