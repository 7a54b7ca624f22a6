// The builtins that post sums. They all take [As] Xs Relation D [B], and differ in the order of their checks,
// which decides what a faulty call reports or waits for.
#include "constraints/cd_wrapper.h"
#include "libfd/builtins.h"
#include "libfd/linear/absolute_sums.h"
#include "libfd/linear/bounds_sums.h"
#include "libfd/linear/domain_sums.h"
#include "libfd/linear/product_sums.h"
#include "libfd/linear/reified_sums.h"

// Argument types in the order of the call. The longer lists are built by string concatenation from
// the shorter ones.
#define QX_SUM_TYPES QX_VECTOR_OF QX_TYPE_FD ",literal," QX_TYPE_FD
#define QX_WEIGHTED_TYPES QX_VECTOR_OF QX_TYPE_INT "," QX_SUM_TYPES
// The list of the plain sum starts with a vector, so one more prefix makes that argument a vector
// of vectors.
#define QX_PRODUCTS_TYPES QX_VECTOR_OF QX_TYPE_INT "," QX_VECTOR_OF QX_SUM_TYPES

namespace {

enum class Form {
  Plain,     // Xs Relation D
  Weighted,  // As Xs Relation D
  Products,  // The same, but each element of Xs is a vector of factors.
};

// The arguments of one call, with a check for each group of them. The form decides where an
// argument stands and which checks apply, while the functions below decide the order. The sums may
// be built after all checks have passed, as they read the arguments without testing them.
class SumCall : public PropagatorCall {
 public:
  SumCall(BuiltinFunction builtin, const TermWord* x, const int* locations, int arity, Form form,
          const char* types)
      : PropagatorCall(builtin, x, locations, arity, types), form_(form) {}

  void checkLiteral() { require(relationAt(), expect::literal); }

  void checkRelation() {
    // A word that is no literal yet has no relation, and must not be reported as an unknown one.
    if (ready()) require(relationAt(), verdict(relation().has_value()), UnknownRelation);
  }

  void checkCoefficients() {
    if (form_ != Form::Plain) require(AsAt, expect::vectorOf<expect::integer>);
  }

  // After the coefficients. If Xs is no complete vector yet, that is left to its own check.
  void checkSizes() {
    if (form_ == Form::Plain || !ready()) return;
    // For products this counts the products, not their factors, since there is one coefficient for
    // each product.
    const int size = vectorSize((*this)[xsAt()]);
    require(xsAt(), verdict(size < 0 || size == vectorSize((*this)[AsAt])), SizeMismatch);
  }

  // For products the check applies to each factor, not to the inner vectors as a whole.
  template <expect::Check term>
  void checkXs() {
    require(xsAt(),
            form_ == Form::Products ? expect::vectorOf<expect::vectorOf<term>> : expect::vectorOf<term>);
  }

  template <expect::Check term>
  void checkXsAndD() {
    checkXs<term>();
    require(dAt(), term);
  }

  // A disequality has nothing to do until a term is determined.
  void checkXsAndDByRelation() {
    // The relation must have been read as a literal first. An unknown one falls to the second
    // case, and checkRelation reports it.
    relation() == RelationAtom::Neq ? checkXsAndD<expect::intVarDet>() : checkXsAndD<expect::intVarBounds>();
  }

  // Empty for a word that is no literal as well as for a literal that names no relation. A
  // comparison with any RelationAtom is then false.
  std::optional<RelationAtom> relation() const {
    const TermWord word = (*this)[relationAt()];
    return qx_isLiteral(word) ? parseRelation(word) : std::nullopt;
  }

  // These are for a call that is ready.

  LinearSum linearSum() const {
    // For the plain and weighted forms. The factors of products need nonlinearSum.
    const TermWord xs = (*this)[xsAt()], d = (*this)[dAt()];
    return form_ == Form::Plain ? LinearSum::initSum(xs, d) : LinearSum::initWeighted((*this)[AsAt], xs, d);
  }

  NonlinearSum nonlinearSum() const {
    return NonlinearSum::initProducts((*this)[AsAt], (*this)[xsAt()], (*this)[dAt()]);
  }

  Propagator* boundsPropagator() const {
    return form_ == Form::Products ? makeProductsPropagator(nonlinearSum(), *relation())
                                   : makeLinearPropagator(linearSum(), *relation());
  }

  Form form() const { return form_; }

  // Not for the plain form, where Xs is at position 0.
  static constexpr int AsAt = 0;
  // The plain form has Xs, the relation, D and B at 0, 1, 2 and 3. The other forms have them one
  // place later.
  int xsAt() const { return form_ == Form::Plain ? 0 : 1; }
  int relationAt() const { return xsAt() + 1; }
  int dAt() const { return xsAt() + 2; }
  int bAt() const { return xsAt() + 3; }

 private:
  // The outcome is known before the check runs, so one of two fixed functions is picked, and
  // neither has to capture anything.
  static expect::Check verdict(bool isAcceptable) {
    if (isAcceptable) return [](ArgExpectation&, TermWord) { return ExpectAccepted; };
    return [](ArgExpectation&, TermWord) { return ExpectTypeError; };
  }

  Form form_;
};

// The literal comes first because the relation decides what is asked of Xs and D. The relation
// itself is checked last, so faulty terms are reported before an unknown relation. Once the call
// is ready, the relation is known and can be dereferenced.
BuiltinStatus postBoundsSum(SumCall call) {
  call.checkLiteral();
  call.checkCoefficients();
  call.checkSizes();
  call.checkXsAndDByRelation();
  call.checkRelation();
  return call.ready() ? call.impose(call.boundsPropagator()) : call.status();
}

// Asks the same of Xs and D for every relation, a disequality included. It builds a linear sum, so
// it must not be given products.
BuiltinStatus postDomainSum(SumCall call) {
  call.checkLiteral();
  call.checkCoefficients();
  call.checkSizes();
  call.checkXsAndD<expect::intVarBounds>();
  call.checkRelation();
  if (!call.ready()) return call.status();
  return call.impose(makeDomainPropagator(call.linearSum(), *call.relation(), call.form() == Form::Weighted));
}

BuiltinStatus postReifiedSum(SumCall call) {
  call.checkLiteral();
  // Equality and disequality are decided by keepZero on copies of the domains, while an inequality
  // looks at the range of the sum alone. So the terms are asked for differently, and the literal
  // has to be checked before.
  const bool heedsHoles = call.relation() == RelationAtom::Eq || call.relation() == RelationAtom::Neq;
  heedsHoles ? call.checkXsAndD<expect::intVarAny>() : call.checkXsAndD<expect::intVarBounds>();
  call.checkCoefficients();
  call.checkSizes();
  // B is merely tolerated, as its value may well be what the propagator finds out.
  call.tolerate(call.bAt(), expect::boolVar);
  call.checkRelation();
  if (!call.ready()) return call.status();
  const TermWord b = call[call.bAt()];
  return call.impose(call.form() == Form::Products
                         ? makeReifiedPropagator(call.nonlinearSum(), *call.relation(), b)
                         : makeReifiedPropagator(call.linearSum(), *call.relation(), b));
}

// For a clause of a constructive disjunction, whose control variable is B.
BuiltinStatus postControlledSum(SumCall call) {
  // Here Xs is checked before the sizes and the literal, so a fault in a term is reported ahead of
  // a mismatch or a bad relation.
  call.checkCoefficients();
  call.checkXs<expect::intVarBounds>();
  call.checkSizes();
  call.checkLiteral();
  call.require(call.dAt(), expect::intVarBounds).require(call.bAt(), expect::intVarBounds);
  call.checkRelation();
  // The wrapper gets the same propagator that the plain builtin would post, together with B.
  return call.ready() ? call.impose(new CdWrapper(call.boundsPropagator(), call[call.bAt()])) : call.status();
}

}  // namespace

// The number is the count of arguments: Xs, the relation and D. As adds one, and so does B.
BuiltinStatus BIfdSum(TermWord* x, const int* locations) {
  return postBoundsSum({BIfdSum, x, locations, 3, Form::Plain, QX_SUM_TYPES});
}

BuiltinStatus BIfdSumC(TermWord* x, const int* locations) {
  return postBoundsSum({BIfdSumC, x, locations, 4, Form::Weighted, QX_WEIGHTED_TYPES});
}

// Products go through the same function, and boundsPropagator picks the nonlinear propagator by
// the form.
BuiltinStatus BIfdSumCN(TermWord* x, const int* locations) {
  return postBoundsSum({BIfdSumCN, x, locations, 4, Form::Products, QX_PRODUCTS_TYPES});
}

BuiltinStatus BIfdDSum(TermWord* x, const int* locations) {
  return postDomainSum({BIfdDSum, x, locations, 3, Form::Plain, QX_SUM_TYPES});
}

BuiltinStatus BIfdDSumC(TermWord* x, const int* locations) {
  return postDomainSum({BIfdDSumC, x, locations, 4, Form::Weighted, QX_WEIGHTED_TYPES});
}

// B is declared as a boolean here, while the controlled variants below declare it as a
// finite-domain variable.
BuiltinStatus BIfdSumR(TermWord* x, const int* locations) {
  return postReifiedSum({BIfdSumR, x, locations, 4, Form::Plain, QX_SUM_TYPES "," QX_TYPE_BOOL});
}

BuiltinStatus BIfdSumCR(TermWord* x, const int* locations) {
  return postReifiedSum({BIfdSumCR, x, locations, 5, Form::Weighted, QX_WEIGHTED_TYPES "," QX_TYPE_BOOL});
}

BuiltinStatus BIfdSumCNR(TermWord* x, const int* locations) {
  return postReifiedSum({BIfdSumCNR, x, locations, 5, Form::Products, QX_PRODUCTS_TYPES "," QX_TYPE_BOOL});
}

BuiltinStatus BIfdSumCD(TermWord* x, const int* locations) {
  return postControlledSum({BIfdSumCD, x, locations, 4, Form::Plain, QX_SUM_TYPES "," QX_TYPE_FD});
}

BuiltinStatus BIfdSumCCD(TermWord* x, const int* locations) {
  return postControlledSum({BIfdSumCCD, x, locations, 5, Form::Weighted, QX_WEIGHTED_TYPES "," QX_TYPE_FD});
}

BuiltinStatus BIfdSumCNCD(TermWord* x, const int* locations) {
  return postControlledSum({BIfdSumCNCD, x, locations, 5, Form::Products, QX_PRODUCTS_TYPES "," QX_TYPE_FD});
}

// Has its own order of checks: the relation is checked before Xs and D, so an unknown one is
// reported ahead of a faulty term.
BuiltinStatus BIfdSumAC(TermWord* x, const int* locations) {
  SumCall call(BIfdSumAC, x, locations, 4, Form::Weighted, QX_WEIGHTED_TYPES);
  call.checkCoefficients();
  call.checkLiteral();
  call.checkSizes();
  call.checkRelation();
  call.checkXsAndDByRelation();
  if (!call.ready()) return call.status();
  // D is not made a term of the sum, but is handed to the propagator by itself.
  LinearSum sum = LinearSum::initWeighted(call[SumCall::AsAt], call[call.xsAt()]);
  return call.impose(makeAbsolutePropagator(std::move(sum), *call.relation(), call[call.dAt()]));
}
