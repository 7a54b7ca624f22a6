/*
 * Translates between condition bits and the terms that programs read and write. faultConditionBits
 * turns one term into one bit, or 0 if it names none, while conditionTerm turns a whole set into a
 * list. Both go through the same table for remote problems.
 */
#include "libdp/fault_conditions.h"

#include "terms/record.h"

namespace {

// The name is a reference, so the atom is read at each use and not when the table is built.
struct RemoteProblem {
  FaultConditions condition;
  const TermWord& name;
  FaultConditions implies;
};

// The gravest first.
const RemoteProblem RemoteProblemTable[] = {
    {PermAll, atoms::permAll, TempAll | PermSome | TempSome},
    {TempAll, atoms::tempAll, TempSome},
    {PermSome, atoms::permSome, TempSome},
    {TempSome, atoms::tempSome, 0},
};

TermWord siteProblemTerm(TermWord label, TermWord info) {
  return info ? qx_makeRecord(label, {{atoms::info, info}}) : label;
}

}  // namespace

FaultConditions faultConditionBits(TermWord condition) {
  if (!qx_isRecord(condition)) return 0;
  const RecordView record(condition);
  if (qx_isTuple(condition, atoms::remoteProblem, 1)) {
    for (const RemoteProblem& problem : RemoteProblemTable) {
      if (qx_follow(record[0]) == problem.name) return problem.condition;
    }
  }
  const TermWord info = record.width() == 1 && record.find(atoms::info) ? qx_follow(record[0]) : 0;
  const bool isPlain = record.width() == 0 || info == atoms::owner;
  // `info` may be absent or owner for both labels, but state goes with permFail alone: tempFail
  // with state yields 0.
  if (record.label() == atoms::permFail && (isPlain || info == atoms::state)) return PermFail;
  return record.label() == atoms::tempFail && isPlain ? TempFail : 0;
}

TermWord conditionTerm(FaultConditions conditions, TermWord info) {
  TermWord list = atoms::nil;
  if (conditions & PermFail) {
    list = qx_makePair(siteProblemTerm(atoms::permFail, info), list);
  } else if (conditions & TempFail) {
    list = qx_makePair(siteProblemTerm(atoms::tempFail, info ? atoms::owner : 0), list);
  }
  // Clearing the implied bits relies on the table's order. A set of 52 (PermAll, PermSome,
  // TempSome) matches the first row, drops to 4, and gives one term. TempAll and PermSome do not
  // imply each other, so both are listed.
  for (const RemoteProblem& problem : RemoteProblemTable) {
    if (!(conditions & problem.condition)) continue;
    list = qx_makePair(qx_makeTuple(atoms::remoteProblem, {problem.name}), list);
    conditions &= ~problem.implies;
  }
  return list;
}
