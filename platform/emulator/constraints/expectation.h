// Checking the arguments of a propagator builtin, waiting for them, and imposing the propagator.
//
//   BuiltinStatus BIfdPlus(TermWord* x, const int* locations) {
//     PropagatorCall call(BIfdPlus, x, locations, 3, PlusTypes);
//     for (const int argument : {0, 1, 2}) call.tolerate(argument, expect::intVarBounds);
//     if (!call.ready(/*maxFree=*/1)) return call.status();
//     return call.impose(new PlusPropagator(call[0], call[1], call[2]));
//   }
//
// The checks note two lists of variables: those that are to carry the propagator, and those that made a check
// wait. All checkers share the lists, so only the newest checker may be used.
#pragma once

#include <climits>
#include <span>

#include "constraints/fd_variable.h"
#include "machine/exception.h"

class ConstraintDefinition;

// What a propagator on a finite-set variable is woken by.
enum class FsEvent { Glb, Lub, Value, Any, GlbAndLub };

// How many of the items that a check looked at were accepted.
struct ExpectResult {
  static constexpr int TypeError = -1;
  static constexpr int Blocked = -2;  // By a variable that is neither free nor constrained, such as a future.

  bool isAccepted() const { return accepted == size; }
  bool isTypeError() const { return accepted == TypeError; }
  bool operator==(const ExpectResult&) const = default;

  int accepted;
  int size;
};

inline constexpr ExpectResult ExpectAccepted{1, 1};
inline constexpr ExpectResult ExpectTypeError{ExpectResult::TypeError, 0};

class ArgExpectation {
 public:
  using Check = ExpectResult (*)(ArgExpectation& checker, TermWord term);

  // How imposing turns a free variable into an unconstrained one of the checked kind.
  struct Declaration {
    BuiltinStatus (*declare)(TermWord variable, ConstraintDefinition* definition);
    ConstraintDefinition* definition;
  };

  ArgExpectation();

  // While collecting is off, accepted variables are not to carry the propagator.
  void collectOn() { collecting_ = true; }
  void collectOff() { collecting_ = false; }

  ExpectResult expectIntVarEvent(TermWord term, FdEvent event);
  ExpectResult expectBoolVar(TermWord term);  // It narrows a finite-domain variable at once.
  ExpectResult expectInt(TermWord term);
  ExpectResult expectFloat(TermWord term);
  ExpectResult expectLiteral(TermWord term);
  ExpectResult expectLiteralOutOf(TermWord term, std::span<const TermWord> literals);
  ExpectResult expectRecordVar(TermWord term);
  ExpectResult expectVar(TermWord term);
  ExpectResult expectDomDescr(TermWord term);
  ExpectResult expectStream(TermWord term);

  // These are defined beside their kinds.
  ExpectResult expectFsVarEvent(TermWord term, FsEvent event);
  ExpectResult expectFsValue(TermWord term);
  ExpectResult expectCtVar(TermWord term, ConstraintDefinition* definition, EventMask events);

  ExpectResult expectVectorOf(TermWord term, Check element);
  ExpectResult expectProperRecordOf(TermWord term, Check element);
  ExpectResult expectTupleOf(TermWord term, Check element);
  ExpectResult expectListOf(TermWord term, Check element);
  ExpectResult expectProperRecordWith(TermWord term, std::span<const TermWord> features);

  // Every check ends in ExpectAccepted or in one of these two.

  // Accepts a variable that is to carry the propagator on these lists.
  ExpectResult collect(TermWord variable, EventMask events);
  // For a term that is not acceptable: a value is a type error, and a variable is waited for.
  ExpectResult refuse(TermWord term, Declaration declaration = {nullptr, nullptr});

  // Whether imposing could declare every variable that is waited for.
  bool waitsOnlyForFreeVariables() const { return waitsOnlyForFree_; }

  // Makes the calling thread wait.
  BuiltinStatus suspend();
  // Lets the calling thread go on, and leaves the waiting to a new one that then calls the builtin again.
  BuiltinStatus suspend(BuiltinFunction builtin, std::span<const TermWord> arguments);

  // Declares the free variables, runs a monotonic propagator once, and attaches it unless that was its end.
  BuiltinStatus impose(Propagator* propagator);
  PropagatorRecord* imposedRecord() const { return imposed_; }

 private:
  ExpectResult acceptIf(bool acceptable, TermWord term) { return acceptable ? ExpectAccepted : refuse(term); }
  ExpectResult expectElements(TermWord list, Check element);

  bool collecting_ = true;
  bool waitsOnlyForFree_ = true;
  PropagatorRecord* imposed_ = nullptr;
};

// The checks as values. Any lambda without captures will do as well.
namespace expect {

using Check = ArgExpectation::Check;

template <auto member, auto... arguments>
ExpectResult by(ArgExpectation& checker, TermWord term) {
  return (checker.*member)(term, arguments...);
}

inline constexpr Check intVarDet = by<&ArgExpectation::expectIntVarEvent, FdEvent::Determined>;
inline constexpr Check intVarBounds = by<&ArgExpectation::expectIntVarEvent, FdEvent::Bounds>;
inline constexpr Check intVarAny = by<&ArgExpectation::expectIntVarEvent, FdEvent::Any>;
inline constexpr Check boolVar = by<&ArgExpectation::expectBoolVar>;
inline constexpr Check integer = by<&ArgExpectation::expectInt>;
inline constexpr Check literal = by<&ArgExpectation::expectLiteral>;
inline constexpr Check recordVar = by<&ArgExpectation::expectRecordVar>;
inline constexpr Check freeVar = by<&ArgExpectation::expectVar>;
inline constexpr Check domDescr = by<&ArgExpectation::expectDomDescr>;
inline constexpr Check stream = by<&ArgExpectation::expectStream>;
inline constexpr Check fsValue = by<&ArgExpectation::expectFsValue>;

template <FsEvent event>
inline constexpr Check fsVar = by<&ArgExpectation::expectFsVarEvent, event>;

template <Check element>
inline constexpr Check vectorOf = by<&ArgExpectation::expectVectorOf, element>;

}  // namespace expect

// `types` is as for raiseTypeErrorList, and the position counts from 0.
inline BuiltinStatus cpiTypeError(const char* types, int position, const char* message = "") {
  return raiseTypeErrorList(position, message, types);
}

// Lets the caller go on, and makes a thread that calls the builtin again when any of the variables changes.
BuiltinStatus suspendBuiltinOnVars(BuiltinFunction builtin, std::span<const TermWord> arguments,
                                   std::span<const TermWord> variables);

// One call of a builtin without outputs. After the first check that stops it, the others do nothing.
class PropagatorCall : public ArgExpectation {
 public:
  static constexpr int MaxArity = 8;

  PropagatorCall(BuiltinFunction builtin, const TermWord* x, const int* locations, int arity,
                 const char* types);

  // An argument, as qx_follow gives it.
  TermWord operator[](int position) const { return qx_follow(arguments_[position]); }
  int integer(int position) const { return qx_smallIntValue((*this)[position]); }

  // The call waits until the argument passes the check.
  PropagatorCall& require(int position, auto check, const char* message = "") {
    if (!stopped_) note(position, check(*this, arguments_[position]), false, message);
    return *this;
  }

  // Free variables may stand in the argument: imposing declares them.
  PropagatorCall& tolerate(int position, auto check) {
    if (!stopped_) note(position, check(*this, arguments_[position]), true, "");
    return *this;
  }

  // Whether no check has stopped the call, and at most this many tolerated arguments were free.
  bool ready(int maxFree = INT_MAX) const { return !stopped_ && freeArguments_ <= maxFree; }

  // For a call that is not ready: raises the type error, or waits in a new thread.
  BuiltinStatus status();
  // The same, but it is the calling thread that waits.
  BuiltinStatus blockingStatus() { return error_ != StatusProceed ? error_ : suspend(); }

  BuiltinStatus typeError(int position, const char* message = "") const {
    return cpiTypeError(types_, position, message);
  }

  // Calls the builtin again, in a new thread, when one of these arguments changes.
  BuiltinStatus retryOn(std::same_as<int> auto... positions) const {
    const TermWord variables[] = {arguments_[positions]...};
    return suspendBuiltinOnVars(builtin_, {arguments_, arity_}, variables);
  }

 private:
  void note(int position, ExpectResult result, bool toleratesFree, const char* message);

  BuiltinFunction builtin_;
  const char* types_;
  size_t arity_;
  TermWord arguments_[MaxArity];
  int freeArguments_ = 0;
  bool stopped_ = false;
  BuiltinStatus error_ = StatusProceed;
};

// Imposes a propagator of the arguments at these positions, if the call is ready for that.
template <class P>
BuiltinStatus imposeOn(PropagatorCall& call, std::same_as<int> auto... positions) {
  return call.ready() ? call.impose(new P(call[positions]...)) : call.status();
}

// The message of the type error for vectors that belong together.
inline constexpr const char* SizeMismatch = "Vectors must have same size.";
