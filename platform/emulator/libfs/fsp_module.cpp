/*
 * Offers the set propagators to the language as a table of builtins. Each wrapper opens a
 * `PropagatorCall` with its arguments and a text of their types, states what each position has to
 * be, and then imposes its propagator. Wrappers whose arguments have the same form are one
 * template over the propagator. Where all arguments are passed on singly, `imposeOn` gets their
 * positions in the order that the propagator takes them, which need not be that of the language.
 */
#include "libfs/fsp_module.h"

#include <vector>

#include "constraints/fs_module.h"
#include "libfs/exact_cover.h"
#include "libfs/membership.h"
#include "libfs/monitors.h"
#include "libfs/reified.h"
#include "libfs/set_algebra.h"
#include "libfs/set_order.h"
#include "libfs/set_vectors.h"

namespace {

// The checks differ in the event they name. `disjoint` alone uses the first: it is an element
// known to be in one set that rules it out of the other.
constexpr expect::Check SetGlb = expect::fsVar<FsEvent::Glb>;
constexpr expect::Check SetBounds = expect::fsVar<FsEvent::GlbAndLub>;
constexpr expect::Check SetAny = expect::fsVar<FsEvent::Any>;

// One of the sets may be a free variable.
template <class P, expect::Check check, int... positions>
BuiltinStatus BIfsAlgebra(TermWord* x, const int* locations) {
  // The number of positions is also the arity of the builtin. The type text below has a form for
  // two sets and one for three, hence the assertion.
  constexpr int arity = sizeof...(positions);
  static_assert(arity == 2 || arity == 3);
  PropagatorCall call(BIfsAlgebra<P, check, positions...>, x, locations, arity,
                      arity == 2 ? QX_TYPE_FS "," QX_TYPE_FS : QX_TYPE_FS "," QX_TYPE_FS "," QX_TYPE_FS);
  (call.tolerate(positions, check), ...);
  // For a union this admits two known sets and a free third. With two of them free nothing is
  // imposed, and the caller gets the status of the call.
  return call.ready(/*maxFree=*/1) ? imposeOn<P>(call, positions...) : call.status();
}

template <class P>
BuiltinStatus BIfsMembership(TermWord* x, const int* locations) {
  // A wrapper names itself here, as the very instantiation that is running. A new wrapper made
  // from a copy must change this name along with the arity and the type text.
  PropagatorCall call(BIfsMembership<P>, x, locations, 2, QX_TYPE_FD "," QX_TYPE_FS);
  call.require(0, expect::intVarAny).require(1, SetBounds);
  // The language gives the element first and the set second; the propagator is handed the set
  // first.
  return imposeOn<P>(call, 1, 0);
}

BuiltinStatus BIfsCard(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsCard, x, locations, 2, QX_TYPE_FS "," QX_TYPE_FD);
  call.tolerate(0, SetAny).tolerate(1, expect::intVarBounds);
  return imposeOn<FsCardPropagator>(call, 0, 1);
}

BuiltinStatus BIfsIsIn(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsIsIn, x, locations, 3, QX_TYPE_INT "," QX_TYPE_FS ",truth name");
  call.require(0, expect::integer).require(1, SetAny);
  // An unbound third argument is still a reference and passes; a bound one has to be a truth name,
  // so an integer there is a type error. The argument is looked at only once the call is ready.
  if (call.ready() && !qx_isRef(call[2]) && !qx_isBool(call[2])) return call.typeError(2);
  return imposeOn<FsIsInPropagator>(call, 1, 0, 2);
}

BuiltinStatus BIfsEqualR(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsEqualR, x, locations, 3, QX_TYPE_FS "," QX_TYPE_FS "," QX_TYPE_BOOL);
  call.require(0, SetBounds).require(1, SetBounds).tolerate(2, expect::boolVar);
  return imposeOn<FsEqualRPropagator>(call, 1, 0, 2);
}

BuiltinStatus BIfsIncludeR(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsIncludeR, x, locations, 3, QX_TYPE_FD "," QX_TYPE_FS "," QX_TYPE_BOOL);
  call.require(0, expect::intVarAny).require(1, SetBounds).tolerate(2, expect::boolVar);
  return imposeOn<FsIncludeRPropagator>(call, 1, 0, 2);
}

BuiltinStatus BIfsIsInR(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsIsInR, x, locations, 3, QX_TYPE_INT "," QX_TYPE_FS "," QX_TYPE_BOOL);
  // The element has to be an integer already; `includeR` is the builtin that takes a variable
  // there.
  call.require(0, expect::integer).require(1, SetAny).tolerate(2, expect::boolVar);
  return imposeOn<FsIsInRPropagator>(call, 1, 0, 2);
}

BuiltinStatus BIfsBounds(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsBounds, x, locations, 5,
                      QX_TYPE_FS_VALUE "," QX_TYPE_FS "," QX_TYPE_INT "," QX_TYPE_FD "," QX_TYPE_BOOL);
  call.require(0, expect::fsValue).tolerate(1, SetBounds).require(2, expect::integer);
  call.tolerate(3, expect::intVarBounds).tolerate(4, expect::boolVar);
  // The propagator is created by hand below, and `call.integer(2)` needs an integer that has
  // passed its check, so nothing is read before the call is ready.
  if (!call.ready()) return call.status();
  return call.impose(new FsBoundsPropagator({call[0], call[1], call.integer(2), call[3], call[4]}));
}

BuiltinStatus BIfsBoundsN(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsBoundsN, x, locations, 5,
                      QX_VECTOR_OF QX_TYPE_FS_VALUE "," QX_VECTOR_OF QX_TYPE_FS "," QX_VECTOR_OF QX_TYPE_INT
                                                    "," QX_VECTOR_OF QX_TYPE_FD
                                                    "," QX_VECTOR_OF QX_TYPE_BOOL);
  call.require(0, expect::vectorOf<expect::fsValue>).tolerate(1, expect::vectorOf<SetBounds>);
  call.require(2, expect::vectorOf<expect::integer>).tolerate(3, expect::vectorOf<expect::intVarBounds>);
  call.tolerate(4, expect::vectorOf<expect::boolVar>);
  if (!call.ready()) return call.status();
  // The loop below runs over the sets and uses its index in the other four arrays too, so all
  // lengths must agree. They are compared with that of the first vector: three full sets with two
  // flags give a type error at position 4. Only checked vectors can be measured, so this comes
  // after `ready`.
  for (const int position : {1, 2, 3, 4}) {
    if (vectorSize(call[position]) != vectorSize(call[0])) return call.typeError(position, SizeMismatch);
  }

  const TermArray fullSets = makeTermArray(call[0]), sets = makeTermArray(call[1]);
  const IntArray fullIntegers = makeIntArray(call[2]);
  const TermArray integers = makeTermArray(call[3]), flags = makeTermArray(call[4]);
  std::vector<AllOrNothing> choices;
  // One choice gathers what the five vectors hold at the same index, in the order in which
  // `BIfsBounds` passes its single arguments.
  choices.reserve(sets.size());
  for (int i = 0; i < sets.size(); ++i)
    choices.push_back({fullSets[i], sets[i], fullIntegers[i], integers[i], flags[i]});
  return call.impose(new FsBoundsNPropagator(choices));
}

template <class P>
BuiltinStatus BIfsVector(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsVector<P>, x, locations, 1, QX_VECTOR_OF QX_TYPE_FS);
  return imposeOn<P>(call.require(0, expect::vectorOf<SetBounds>), 0);
}

template <class P>
BuiltinStatus BIfsVectorAndSet(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsVectorAndSet<P>, x, locations, 2, QX_VECTOR_OF QX_TYPE_FS "," QX_TYPE_FS);
  call.require(0, expect::vectorOf<SetBounds>).require(1, SetBounds);
  return imposeOn<P>(call, 0, 1);
}

template <class P>
BuiltinStatus BIfsExtreme(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsExtreme<P>, x, locations, 2, QX_TYPE_FS "," QX_TYPE_FD);
  // The set is required while the integer is merely tolerated; `BIfsCard` tolerates both of its
  // arguments.
  call.require(0, SetAny).tolerate(1, expect::intVarBounds);
  return imposeOn<P>(call, 0, 1);
}

BuiltinStatus BIfsConvex(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsConvex, x, locations, 1, QX_TYPE_FS);
  return imposeOn<FsConvexPropagator>(call.require(0, SetAny), 0);
}

template <class P>
BuiltinStatus BIfsMatch(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsMatch<P>, x, locations, 2, QX_TYPE_FS "," QX_VECTOR_OF QX_TYPE_FD);
  call.require(0, SetAny).require(1, expect::vectorOf<expect::intVarBounds>);
  return imposeOn<P>(call, 0, 1);
}

template <class P>
BuiltinStatus BIfsMonitor(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsMonitor<P>, x, locations, 2, QX_TYPE_FS ",stream");
  call.require(0, SetAny).require(1, expect::stream);
  return imposeOn<P>(call, 0, 1);
}

BuiltinStatus BIfsPartitionReified(TermWord* x, const int* locations) {
  PropagatorCall call(BIfsPartitionReified, x, locations, 3,
                      QX_VECTOR_OF QX_TYPE_FS "," QX_TYPE_FS "," QX_VECTOR_OF QX_TYPE_FD);
  // The sets and the universe must be values, because the cover table is computed from them once,
  // in the constructor. Only the selectors may still be variables.
  call.require(0, expect::vectorOf<expect::fsValue>).require(1, expect::fsValue);
  call.require(2, expect::vectorOf<expect::intVarBounds>);
  // The propagator uses the index of a selector as the number of its set. With 3 sets the table
  // has 3 / 32 + 1 = 1 word of candidates, so a selector with index 32 would read the word after
  // it.
  if (call.ready() && vectorSize(call[2]) != vectorSize(call[0])) return call.typeError(2, SizeMismatch);
  return imposeOn<FsPartitionReifiedPropagator>(call, 0, 1, 2);
}

// The second column has to agree with the arity that the wrapper gives its call, as the 3 of
// `union` does with its three positions. The table is handed out as a bare pointer without a
// length, so the empty entry must stay last.
constexpr BuiltinDescriptor Builtins[] = {
    {"monitorOut", 2, 0, BIfsMonitor<FsMonitorOutPropagator>},
    {"distinct", 2, 0, BIfsAlgebra<FsDistinctPropagator, SetBounds, 0, 1>},
    {"include", 2, 0, BIfsMembership<FsIncludePropagator>},
    {"subsume", 2, 0, BIfsAlgebra<FsSubsumePropagator, SetBounds, 0, 1>},
    {"disjoint", 2, 0, BIfsAlgebra<FsDisjointPropagator, SetGlb, 0, 1>},
    {"min", 2, 0, BIfsExtreme<FsMinPropagator>},
    {"isInR", 3, 0, BIfsIsInR},
    {"max", 2, 0, BIfsExtreme<FsMaxPropagator>},
    {"union", 3, 0, BIfsAlgebra<FsUnionPropagator, SetBounds, 0, 1, 2>},
    {"seq", 1, 0, BIfsVector<FsSeqPropagator>},
    {"exclude", 2, 0, BIfsMembership<FsExcludePropagator>},
    {"equalR", 3, 0, BIfsEqualR},
    {"bounds", 5, 0, BIfsBounds},
    {"match", 2, 0, BIfsMatch<FsMatchPropagator>},
    {"partitionReified", 3, 0, BIfsPartitionReified},
    {"disjointN", 1, 0, BIfsVector<FsDisjointNPropagator>},
    {"minN", 2, 0, BIfsMatch<FsMinNPropagator>},
    {"isIn", 3, 0, BIfsIsIn},
    {"convex", 1, 0, BIfsConvex},
    {"maxN", 2, 0, BIfsMatch<FsMaxNPropagator>},
    {"includeR", 3, 0, BIfsIncludeR},
    {"intersection", 3, 0, BIfsAlgebra<FsIntersectionPropagator, SetBounds, 0, 1, 2>},
    {"unionN", 2, 0, BIfsVectorAndSet<FsUnionNPropagator>},
    {"diff", 3, 0, BIfsAlgebra<FsDiffPropagator, SetBounds, 0, 1, 2>},
    {"boundsN", 5, 0, BIfsBoundsN},
    {"card", 2, 0, BIfsCard},
    {"partition", 2, 0, BIfsVectorAndSet<FsPartitionPropagator>},
    {"monitorIn", 2, 0, BIfsMonitor<FsMonitorInPropagator>},
    {},
};

}  // namespace

// Each propagator named in the table has its profile here, and a new entry needs its line as well.
// The order follows neither the table nor the headers.
void initFsProfiles() {
  fsMinProfile.init();
  fsMaxProfile.init();
  fsConvexProfile.init();
  fsMatchProfile.init();
  fsMinNProfile.init();
  fsMaxNProfile.init();
  fsSeqProfile.init();
  fsMonitorInProfile.init();
  fsIsInRProfile.init();
  fsBoundsProfile.init();
  fsBoundsNProfile.init();
  fsPartitionReifiedProfile.init();
  fsEqualRProfile.init();
  fsIncludeRProfile.init();
  fsIntersectionProfile.init();
  fsUnionProfile.init();
  fsSubsumeProfile.init();
  fsDisjointProfile.init();
  fsDistinctProfile.init();
  fsDiffProfile.init();
  fsUnionNProfile.init();
  fsDisjointNProfile.init();
  fsPartitionProfile.init();
  fsIncludeProfile.init();
  fsExcludeProfile.init();
  fsCardProfile.init();
  fsIsInProfile.init();
  fsMonitorOutProfile.init();
}

const BuiltinDescriptor* mod_int_FSP() {
  // The profiles are set up before the table is handed out, so no builtin reached through it can
  // impose a propagator whose profile has not been initialised.
  initFsProfiles();
  return Builtins;
}
