// The module Value, which waits for, classifies, compares and takes apart values of any type, and the modules
// Bool and Unit.
#include "builtins/values.h"

#include "builtins/args.h"
#include "gc/side_tables.h"
#include "machine/arithmetic.h"
#include "machine/future.h"
#include "machine/selection.h"
#include "machine/unify.h"
#include "terms/printer.h"

namespace {

// Waiting.

BuiltinStatus BIwait(TermWord* x, const int* locations) { return Args{x, locations}.value(0).status; }

// One bound argument is enough to go on. Only when both are unbound does the thread suspend, and
// then on the two of them together.
BuiltinStatus BIwaitOr(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return qx_isValue(args[0]) || qx_isValue(args[1]) ? StatusProceed : args.suspendOnInputs(2);
}

// The thread joins a future's waiters itself, since the usual way would start the future's request.
BuiltinStatus BIwaitQuiet(TermWord* x, const int* locations) {
  const Args args{x, locations};
  VarObject* future = qx_varObjectOfKind(qx_deref(args[0]), VarKindFuture);
  // Only a future needs the quiet path. Anything else gets the same answer that BIwait would give.
  if (!future) return args.value(0).status;
  qx_varAddQuietSuspension(future, machine.currentThread);
  // The thread was attached to the future on the line above, so the bare status is returned. Going
  // through args.value here would be the usual way of waiting, which this builtin has to avoid.
  return StatusSuspend;
}

// Status.

TermWord statusLabel(VarStatus status) {
  switch (status) {
    case VarStatus::Free: return atoms::free;
    case VarStatus::Future: return atoms::future;
    case VarStatus::Kinded: return atoms::kinded;
    // In this file only Determined gets here. valueStatus passes Free or Future, and askForStatus
    // passes one of the four statuses that the module table names, never Unknown.
    default: return atoms::det;
  }
}

TermWord constraintName(VarKind kind) {
  switch (kind) {
    // Both kinds answer with the same atom, so a reader of the status cannot tell them apart.
    case VarKindBool:
    case VarKindFd: return atoms::int_;
    case VarKindOpenRecord: return atoms::record;
    case VarKindFs: return atoms::fset;
    default: return atoms::other;
  }
}

// This does not wait for its argument, since an unbound one is just what it describes. BItype is
// the variant that waits.
BuiltinStatus BIstatus(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return args.result(1, valueStatus(args[0]));
}

// Whether the status that another site reports has the given label.
BuiltinStatus BIwaitStatus(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(status, args.value(0));
  QX_EXPECT(wanted, args.value(1));
  // Only the label counts, so a reported kinded(fset) matches the wanted label kinded whatever
  // stands inside.
  return args.boolResult(2, qx_isRecord(status) && RecordView(status).label() == wanted);
}

// The caller gets a fresh variable as its result at once, and BIwaitStatus binds that variable in
// a pending call when the status term has become a value. StatusRunPending must be the answer
// here, so that the machine turns to the call just added.
BuiltinStatus askForStatus(const Args& args, VarObject* variable, VarStatus wanted) {
  static const TermWord waitStatus = BuiltinConst::make("waitStatus", 2, 1, BIwaitStatus, true)->term();
  const TermWord answer = qx_makeVariable();
  machine.addPendingCall(waitStatus, {qx_extVarStatusTerm(variable), statusLabel(wanted), answer});
  return args.resultAfter(StatusRunPending, 1, answer);
}

// One body serves isFree, isKinded, isFuture and isDet. The test is exact: a kinded variable is
// not free, and a value satisfies isDet alone.
template <VarStatus Wanted>
BuiltinStatus BIhasStatus(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const TermWord word = qx_deref(args.slot(0));
  const VarStatus status = qx_isValue(word) ? VarStatus::Determined : qx_varStatus(word);
  // Unknown means that this site cannot decide. It must be caught before the comparison, which
  // would otherwise answer false for each wanted status.
  if (status == VarStatus::Unknown) return askForStatus(args, qx_varObject(word), Wanted);
  return args.boolResult(1, status == Wanted);
}

BuiltinStatus BItype(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(value, args.value(0));
  return args.result(1, qx_termType(value));
}

// Equality and order. These routines answer StatusProceed for yes and StatusFail for no.

bool isVerdict(BuiltinStatus status) { return status == StatusProceed || status == StatusFail; }

// The two sides are made equal by binding and not merely compared, so there is no output, and a
// failure leaves as the status itself. BIequality is the test without that effect.
BuiltinStatus BIunify(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return qx_unifyTerms(args.slot(0), args.slot(1));
}

template <bool WantsEqual>
BuiltinStatus BIequality(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const BuiltinStatus status = qx_testEquality(args.slot(0), args.slot(1));
  // For \= the template argument is false, so StatusFail gives (false == false), which is true. A
  // status that is no verdict, such as a suspension, is passed on untouched.
  return isVerdict(status) ? args.boolResult(2, (status == StatusProceed) == WantsEqual) : status;
}

// The result is `yes` or `no`, as the verdict of a routine over the first two arguments says.
BuiltinStatus choose(const Args& args, BuiltinStatus verdict, TermWord yes, TermWord no, int output = 2) {
  // The routines whose verdict arrives here only report that they cannot decide yet. The
  // suspension itself is made here, on the first two arguments, which are the ones they looked at.
  if (verdict == StatusSuspend) return args.suspendOnInputs(2);
  return isVerdict(verdict) ? args.result(output, verdict == StatusProceed ? yes : no) : verdict;
}

// Whether the relation holds between the argument `Lower` and the other one.
template <BuiltinStatus (*Relation)(TermWord, TermWord), int Lower>
BuiltinStatus BIcompare(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // With Lower = 1 the arguments are swapped: 5 > 3 asks whether 3 is less than 5. The relation >=
  // is likewise =< with its sides exchanged, so two routines cover four operators.
  return choose(args, Relation(args.slot(Lower), args.slot(1 - Lower)), names::true_, names::false_);
}

// For 2 and 7 valueLess says yes and the first argument is the result. On a tie it says no and the
// second is returned.
BuiltinStatus BImin(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return choose(args, valueLess(args[0], args[1]), args[0], args[1]);
}

// The same test as in BImin with the choices exchanged. On a tie this returns the first argument
// where BImin returns the second, so the two together still yield both inputs.
BuiltinStatus BImax(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return choose(args, valueLess(args[0], args[1]), args[1], args[0]);
}

// Selection.

BuiltinStatus BIdot(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // The field goes straight into the output register. The last argument is true only here; the two
  // builtins below pass false and turn StatusFail into an ordinary answer.
  const BuiltinStatus status = selectFeature(args.slot(0), args.slot(1), args.slot(2), true);
  return status == StatusSuspend ? args.suspendOnInputs(2) : status;
}

BuiltinStatus BIhasFeature(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // The selected field is needed only as a place to write to, since the verdict alone decides the
  // result.
  TermWord field = 0;
  return choose(args, selectFeature(args.slot(0), args.slot(1), field, false), names::true_, names::false_);
}

BuiltinStatus BIcondSelect(TermWord* x, const int* locations) {
  const Args args{x, locations};
  TermWord field = 0;
  // The selection needs a statement of its own. Inside the call of choose, `field` could be copied
  // before selectFeature had filled it, because C++ does not fix the order in which arguments are
  // evaluated.
  const BuiltinStatus verdict = selectFeature(args.slot(0), args.slot(1), field, false);
  // StatusFail selects the default in the third argument, which is handed over as it is and not
  // waited for. With three inputs the output is register 3 instead of the usual 2.
  return choose(args, verdict, field, args.slot(2), 3);
}

// Futures.

BuiltinStatus BIfuture(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return args.result(1, qx_futureOf(args[0]));
}

bool isUnaryProcedure(TermWord word) {
  // The arity may be read only after the first test, since qx_constObject takes the word for a
  // constant.
  return qx_isProcedure(word) && qx_procArity(qx_constObject(word)) == 1;
}

BuiltinStatus BIbyNeed(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // The check comes now, so that an unsuitable procedure raises its error at this call and not
  // later, when the future is asked for.
  QX_EXPECT(procedure, args.valueThat(0, isUnaryProcedure, "Unary Procedure"));
  return args.result(1, qx_makeFuture(machine.currentBoard, procedure));
}

BuiltinStatus BIbyNeedDot(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(feature, args.feature(1));
  // The registers are laid out as for BIdot, with the record, the feature and then the output, so
  // the call can be passed on whole. A future is made only while the record is unbound.
  if (qx_isValue(args[0])) return BIdot(x, locations);
  return args.result(2, qx_makeFuture(machine.currentBoard, qx_makeHashPair(args[0], feature)));
}

// Printing.

BuiltinStatus BItoVirtualString(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // Depth and width are waited for, but the term to print is not, so an unbound variable can be
  // printed too.
  QX_EXPECT(depth, args.intValue(1));
  QX_EXPECT(width, args.intValue(2));
  return args.result(3, qx_makeString(qx_termText(args[0], depth, width)));
}

// Booleans. The connectives are strict in both arguments.

BuiltinStatus BInot(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(truth, args.boolean(0));
  return args.boolResult(1, !truth);
}

enum class Connective { And, Or };

template <Connective Which>
BuiltinStatus BIconnective(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(first, args.boolean(0));
  // The second truth value is fetched before the operator is applied. Thus an unbound second
  // argument makes `and` wait even if the first is false.
  QX_EXPECT(second, args.boolean(1));
  return args.boolResult(2, Which == Connective::And ? first && second : first || second);
}

bool isUnit(TermWord word) { return word == names::unit; }

}  // namespace

BuiltinStatus BInameVariable(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // Only the name is waited for. The first argument is passed on as it is, for it is the variable
  // that gets the name.
  QX_EXPECT(name, args.atom(1));
  qx_setVarPrintName(args[0], qx_literalPrintName(name));
  return StatusProceed;
}

TermWord valueStatus(TermWord term) {
  const TermWord word = qx_deref(term);
  if (qx_isValue(word)) return qx_makeTuple(atoms::det, {qx_termType(word)});
  switch (const VarStatus status = qx_varStatus(word)) {
    case VarStatus::Free:
    case VarStatus::Future: return statusLabel(status);
    case VarStatus::Kinded: return qx_makeTuple(atoms::kinded, {constraintName(qx_varObject(word)->kind)});
    // Values have left above, so this is the case of a status that is not known here. The term
    // returned may still be unbound, and a caller must be ready to wait for it.
    default: return qx_extVarStatusTerm(qx_varObject(word));
  }
}

// Each row gives a name, the number of inputs, the number of outputs and the routine. The counts
// must agree with the registers the routine uses: condSelect has 3 inputs, so its output is
// register 3. Only a pointer is returned, without a length, so the empty last row has to stay.
const BuiltinDescriptor* mod_int_Value() {
  static constexpr BuiltinDescriptor Table[] = {
      {"wait", 1, 0, BIwait},
      {"waitOr", 2, 0, BIwaitOr},
      {"waitQuiet", 1, 0, BIwaitQuiet},
      {"isFree", 1, 1, BIhasStatus<VarStatus::Free>},
      {"isKinded", 1, 1, BIhasStatus<VarStatus::Kinded>},
      {"isFuture", 1, 1, BIhasStatus<VarStatus::Future>},
      {"isDet", 1, 1, BIhasStatus<VarStatus::Determined>},
      {"status", 1, 1, BIstatus},
      {"type", 1, 1, BItype},
      {"=", 2, 0, BIunify},
      {"==", 2, 1, BIequality<true>},
      {"\\=", 2, 1, BIequality<false>},
      {"<", 2, 1, BIcompare<valueLess, 0>},
      {"=<", 2, 1, BIcompare<valueLessEq, 0>},
      {">", 2, 1, BIcompare<valueLess, 1>},
      {">=", 2, 1, BIcompare<valueLessEq, 1>},
      {"min", 2, 1, BImin},
      {"max", 2, 1, BImax},
      {".", 2, 1, BIdot},
      {"hasFeature", 2, 1, BIhasFeature},
      {"condSelect", 3, 1, BIcondSelect},
      {"future", 1, 1, BIfuture},
      {"!!", 1, 1, BIfuture},
      {"byNeed", 1, 1, BIbyNeed},
      {"byNeedDot", 2, 1, BIbyNeedDot},
      {"nameVariable", 2, 0, BInameVariable},
      {"toVirtualString", 3, 1, BItoVirtualString},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Bool() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isBool>},
      {"not", 1, 1, BInot},
      {"and", 2, 1, BIconnective<Connective::And>},
      {"or", 2, 1, BIconnective<Connective::Or>},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Unit() {
  static constexpr BuiltinDescriptor Table[] = {{"is", 1, 1, BItypeTest<isUnit>}, {}};
  return Table;
}
