/*
 * Keeps features in one total order and builds the operations on sorted runs and lists from it.
 * Everything rests on featureCmp; the list functions copy their lists into vectors, work there and
 * build a new list, so their arguments stay unchanged.
 */
#include "terms/feature.h"

#include <algorithm>
#include <compare>
#include <cstring>
#include <iterator>

#include "support/diagnostics.h"
#include "terms/list.h"

namespace {

int signOf(int value) { return (value > 0) - (value < 0); }

// Pairs compare by serial first and then by copy count, so (7, 0) comes before (7, 2). The cast to
// NamedName is valid only once isPlainName has said no.
std::pair<uint32_t, uint32_t> rankOf(TermWord term) {
  const Name* name = qx_name(term);
  return {name->serial, name->isPlainName() ? 0 : static_cast<const NamedName*>(name)->copyCount};
}

int literalCmp(TermWord a, TermWord b) {
  if (qx_isName(a) != qx_isName(b)) return qx_isName(a) ? -1 : 1;
  if (const int order = std::strcmp(qx_literalPrintName(a), qx_literalPrintName(b))) return signOf(order);
  // Different atoms have different texts, so these are names.
  return rankOf(a) < rankOf(b) ? -1 : 1;
}

}  // namespace

int featureCmp(TermWord a, TermWord b) {
  if (!qx_isFeature(a) || !qx_isFeature(b)) {
    QX_error("featureCmp");
    return 0;
  }
  if (a == b) return 0;
  if (qx_isLiteral(a) != qx_isLiteral(b)) return qx_isLiteral(a) ? 1 : -1;
  // Two big integers can be equal in different words, so 0 can still come from qx_intCmp.
  return qx_isLiteral(a) ? literalCmp(a, b) : signOf(qx_intCmp(a, b));
}

void qx_quickSortFeatures(std::vector<TermWord>& features) {
  std::sort(features.begin(), features.end(), featureLess);
  // std::unique drops only neighbours, so it needs the sort before it: 3, 1, 3 becomes 1, 3, 3 and
  // then 1, 3.
  features.erase(std::unique(features.begin(), features.end(), featureEq), features.end());
}

std::vector<TermWord> qx_featureUnion(std::span<const TermWord> a, std::span<const TermWord> b) {
  std::vector<TermWord> both;
  both.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both), featureLess);
  return both;
}

TermWord qx_sortFeatureList(TermWord list) {
  std::vector<TermWord> features = qx_listToVector(list);
  qx_quickSortFeatures(features);
  return qx_makeList(features);
}

bool qx_isSortedFeatureList(TermWord list) {
  // Zero stands for no previous element, so the first one is not compared.
  TermWord previous = 0;
  for (const TermWord feature : ListElements(list)) {
    // The order must be strict, so a repeated feature fails as well: 1, 2, 2 is not sorted.
    if (previous && !featureLess(previous, feature)) return false;
    previous = feature;
  }
  return true;
}

TermWord qx_normalizeFeatureList(TermWord list) {
  // The check comes first because featureCmp reports an error for anything that is not a feature.
  return qx_checkList(list, qx_isFeature).isProper() ? qx_sortFeatureList(list) : 0;
}

TermWord qx_featureListInsert(TermWord feature, TermWord list) {
  // A feature that is already in the list is not added twice, as the union takes shared ones once.
  return qx_featureListUnion(qx_makeList({feature}), list);
}

TermWord qx_featureListInsertAll(TermWord unsortedFeatures, TermWord list) {
  return qx_featureListUnion(qx_sortFeatureList(unsortedFeatures), list);
}

TermWord qx_featureListUnion(TermWord a, TermWord b) {
  return qx_makeList(qx_featureUnion(qx_listToVector(a), qx_listToVector(b)));
}

bool qx_featureListEqual(TermWord a, TermWord b) {
  // Comparing with featureEq lets big integers match by value, even where their words differ.
  return std::ranges::equal(qx_listToVector(a), qx_listToVector(b), featureEq);
}
