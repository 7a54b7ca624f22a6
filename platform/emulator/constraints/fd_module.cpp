/*
 * Implements the builtins that tell, read and watch finite domains, and lists them in the table
 * that mod_int_FDB returns. Readers and watchers wrap their first argument in a Holder, which lets
 * an integer answer like a domain of one element, and unify the answer with their last argument. A
 * builtin that lacks an input goes through retryOn, and one given a wrong input through typeError.
 * Watchers reduce the domain to a Verdict and wait while it is open.
 */
#include "constraints/fd_module.h"

#include "builtins/args.h"
#include "constraints/disjunction.h"
#include "constraints/expectation.h"
#include "machine/unify.h"

namespace {

// Each list names the types in argument order. Commas inside a type name are escaped, so only
// those between names stand bare.
constexpr const char* GetterTypes = QX_TYPE_FD "," QX_TYPE_INT;
constexpr const char* NeighbourTypes = QX_TYPE_FD "," QX_TYPE_INT "," QX_TYPE_INT;
constexpr const char* GetDomTypes = QX_TYPE_FD "," QX_TYPE_FD_DESCRIPTION;
constexpr const char* TellTypes = QX_TYPE_FD_DESCRIPTION "," QX_TYPE_FD;
constexpr const char* WatchTypes = QX_TYPE_FD "," QX_TYPE_INT ",truth name";

constexpr const char* DescriptionSyntax =
    "The syntax of a description of a finite domain integer is:\n"
    "   dom_descr   ::= simpl_descr | compl(simpl_descr)\n"
    "   simpl_descr ::= range_descr | [range_descr+]\n"
    "   range_descr ::= integer | integer#integer\n"
    "   integer     ::= {0,...,134 217 726}";

// The first argument of the builtins that read: a variable with a domain, or any small integer, even a
// negative one.
class Holder {
 public:
  explicit Holder(TermWord term) : word_(qx_deref(term)), domain_(fdDomainOf(word_)) {}

  // Must hold before the readers below are used: without a domain they decode the word as a small
  // integer.
  bool isValid() const { return domain_ || qx_isSmallInt(word_); }
  bool isDetermined() const { return !domain_; }

  int min() const { return domain_ ? domain_->min() : value(); }
  int max() const { return domain_ ? domain_->max() : value(); }
  int mid() const { return domain_ ? domain_->getMidElement() : value(); }
  int size() const { return domain_ ? domain_->size() : 1; }
  TermWord description() const { return domain_ ? domain_->toTerm() : qx_makeList({word_}); }

  // These answer 0 when there is no such element.
  TermWord nextSmaller(int n) const {
    // For the integer 4, the bound 7 gives 4 and the bound 4 gives 0, as the comparison is strict.
    // The integer's own word is returned because element() would turn a negative value into 0.
    return domain_ ? element(domain_->getNextSmaller(n)) : value() < n ? word_ : 0;
  }
  TermWord nextLarger(int n) const {
    return domain_ ? element(domain_->getNextLarger(n)) : value() > n ? word_ : 0;
  }

 private:
  int value() const { return qx_smallIntValue(word_); }
  static TermWord element(int n) { return n < 0 ? 0 : qx_makeSmallInt(n); }

  TermWord word_;
  const FiniteDomain* domain_;
};

BuiltinStatus refuseHolder(const PropagatorCall& call) {
  return isUnconstrained(call[0]) ? call.retryOn(0) : call.typeError(0);
}

BuiltinStatus refuseInteger(const PropagatorCall& call) {
  return qx_isRef(call[1]) ? call.retryOn(1) : call.typeError(1);
}

// The answer is unified, so a bound second argument acts as a test: getMin on {3#5} succeeds with
// 3 and fails with 4.
template <int (Holder::*get)() const>
BuiltinStatus BIfdGet(TermWord* x, const int* locations) {
  const PropagatorCall call(BIfdGet<get>, x, locations, 2, GetterTypes);
  const Holder holder(call[0]);
  return holder.isValid() ? qx_unifyTerms(call[1], qx_makeSmallInt((holder.*get)())) : refuseHolder(call);
}

BuiltinStatus BIfdGetDom(TermWord* x, const int* locations) {
  const PropagatorCall call(BIfdGetDom, x, locations, 2, GetDomTypes);
  const Holder holder(call[0]);
  return holder.isValid() ? qx_unifyTerms(call[1], holder.description()) : refuseHolder(call);
}

template <TermWord (Holder::*next)(int) const>
BuiltinStatus BIfdGetNeighbour(TermWord* x, const int* locations) {
  const PropagatorCall call(BIfdGetNeighbour<next>, x, locations, 3, NeighbourTypes);
  // The bound is examined before the holder, so when both are unknown the call waits for the bound
  // first.
  if (!qx_isSmallInt(call[1])) return refuseInteger(call);
  const Holder holder(call[0]);
  if (!holder.isValid()) return refuseHolder(call);
  const TermWord neighbour = (holder.*next)(call.integer(1));
  return neighbour ? qx_unifyTerms(call[2], neighbour) : StatusFail;
}

enum class Verdict { False, True, Open };

// A domain only shrinks, so True stays true. With n = 3, {1#3} is open, and losing one element
// makes it True. No valid holder has fewer than one element, hence False for n <= 0.
Verdict isSizeBelow(const Holder& holder, int n) {
  return holder.size() < n ? Verdict::True : n <= 0 ? Verdict::False : Verdict::Open;
}

// A negative bound gives false, although every element exceeds it. Programs may rely on that.
Verdict isMinAbove(const Holder& holder, int n) {
  if (n < 0) return Verdict::False;
  return holder.min() > n ? Verdict::True : n >= holder.max() ? Verdict::False : Verdict::Open;
}

// With n = 5, {2#9} is open; it becomes True once the maximum is 4 or less, and False once the
// minimum reaches 5.
Verdict isMaxBelow(const Holder& holder, int n) {
  return holder.max() < n ? Verdict::True : holder.min() >= n ? Verdict::False : Verdict::Open;
}

// Binding the truth value from outside ends the watch.
template <Verdict (*decide)(const Holder&, int)>
BuiltinStatus BIfdWatch(TermWord* x, const int* locations) {
  const PropagatorCall call(BIfdWatch<decide>, x, locations, 3, WatchTypes);
  // Tested first, so a bound truth value ends the watch even if the other arguments are still
  // unknown. The value is not compared with the domain.
  if (!qx_isRef(call[2])) return qx_isBool(call[2]) ? StatusProceed : StatusFail;
  const Holder holder(call[0]);
  if (!holder.isValid()) return refuseHolder(call);
  if (!qx_isSmallInt(call[1])) return refuseInteger(call);
  const Verdict verdict = decide(holder, call.integer(1));
  // Waits on the truth value as well as the variable, since either can end the watch. An integer
  // cannot change any more, so its open verdict counts as false: size 1 with n = 1 is open, and
  // the answer is false.
  if (verdict == Verdict::Open && !holder.isDetermined()) return call.retryOn(0, 2);
  return qx_unifyTerms(call[2], qx_makeBool(verdict == Verdict::True));
}

BuiltinStatus BIfdIs(TermWord* x, const int* locations) {
  const PropagatorCall call(BIfdIs, x, locations, 2, "");
  if (isUnconstrained(call[0])) return call.retryOn(0);
  const TermWord word = qx_deref(call[0]);
  // Stricter than Holder, which accepts any small integer: -1 gives false here.
  return qx_unifyTerms(call[1], qx_makeBool(isFdInteger(word) || FdRules::isVariable(word)));
}

BuiltinStatus BIfdIsVar(TermWord* x, const int* locations) {
  return FdRules::isVariable(qx_deref(Args{x, locations}[0])) ? StatusProceed : StatusFail;
}

BuiltinStatus BIfdIsVarB(TermWord* x, const int* locations) {
  return Args{x, locations}.boolResult(1, BIfdIsVar(x, locations) == StatusProceed);
}

BuiltinStatus BIfdGetLimits(TermWord* x, const int* locations) {
  const Args args{x, locations};
  args.intResult(0, fdInf);
  return args.intResult(1, fdSup);
}

BuiltinStatus BIfdTellBoolConstraint(TermWord* x, const int* locations) {
  return tellBool(Args{x, locations}[0]);
}
BuiltinStatus BIfdTellDeclConstraint(TermWord* x, const int* locations) {
  return tellFd(Args{x, locations}[0]);
}

}  // namespace

BuiltinStatus BIfdTellConstraint(TermWord* x, const int* locations) {
  PropagatorCall call(BIfdTellConstraint, x, locations, 2, TellTypes);
  // Nothing is told until the whole description has passed the check, so the code below can take
  // its form for granted.
  if (!call.require(0, expect::domDescr, DescriptionSyntax).ready()) return call.blockingStatus();
  // compl(N), which takes one value away, is what a distribution tells in every second alternative.
  const TermWord description = qx_deref(call[0]);
  // In the checked syntax only compl has a single field, as a range has two, so the label needs no
  // test. compl(5) takes the short way, while compl(1#3) has a field that is no integer and goes
  // on to fromDescription.
  if (qx_isProperRecord(description) && qx_isTuple(description) && qx_record(description)->width() == 1) {
    const TermWord excluded = qx_deref(RecordView(description)[0]);
    if (qx_isSmallInt(excluded)) return tellFdWithout(call[1], qx_smallIntValue(excluded));
  }
  return tellFd(call[1], FiniteDomain::fromDescription(call[0]));
}

// The numbers after each name count inputs and outputs; most builtins here take their result as an
// input to unify with. An empty entry closes the table.
const BuiltinDescriptor* mod_int_FDB() {
  static constexpr BuiltinDescriptor table[] = {
      {"is", 2, 0, BIfdIs},
      {"isVar", 1, 0, BIfdIsVar},
      {"isVarB", 1, 1, BIfdIsVarB},
      {"getLimits", 0, 2, BIfdGetLimits},
      {"getMin", 2, 0, BIfdGet<&Holder::min>},
      {"getMax", 2, 0, BIfdGet<&Holder::max>},
      {"getMid", 2, 0, BIfdGet<&Holder::mid>},
      {"getCard", 2, 0, BIfdGet<&Holder::size>},
      {"getDom", 2, 0, BIfdGetDom},
      {"getNextSmaller", 3, 0, BIfdGetNeighbour<&Holder::nextSmaller>},
      {"getNextLarger", 3, 0, BIfdGetNeighbour<&Holder::nextLarger>},
      {"watchSize", 3, 0, BIfdWatch<isSizeBelow>},
      {"watchMin", 3, 0, BIfdWatch<isMinAbove>},
      {"watchMax", 3, 0, BIfdWatch<isMaxBelow>},
      {"tellConstraint", 2, 0, BIfdTellConstraint},
      {"tellBoolConstraint", 1, 0, BIfdTellBoolConstraint},
      {"tellDeclConstraint", 1, 0, BIfdTellDeclConstraint},
      {"constrDisjSetUp", 4, 0, BIfdConstrDisjSetUp},
      {"tellConstraintCD", 3, 0, BIfdTellConstraintCD},
      {"constrDisj", 3, 0, BIfdConstrDisj},
      {},
  };
  constrDisjProfile.init();
  return table;
}
