// Features, the integers and literals that name fields, and their order: integers by value, then names,
// then atoms. The feature lists here are proper lists of determined features.
#pragma once

#include <span>
#include <vector>

#include "terms/literal.h"
#include "terms/number.h"

inline bool qx_isFeature(TermWord word) { return qx_isLiteral(word) || qx_isInt(word); }

// -1, 0 or 1, for dereferenced features.
int featureCmp(TermWord a, TermWord b);

inline bool featureLess(TermWord a, TermWord b) { return featureCmp(a, b) < 0; }
inline bool featureEq(TermWord a, TermWord b) { return a == b || (qx_isConst(a) && qx_bigIntEq(a, b)); }

// It does not change when the feature moves.
inline uint32_t featureHash(TermWord feature) {
  if (qx_isLiteral(feature)) return qx_literalHash(feature);
  return qx_isSmallInt(feature) ? qx_smallIntValue(feature) : qx_bigIntHash(feature);
}

// Sorts, and drops repeated features.
void qx_quickSortFeatures(std::vector<TermWord>& features);

// Of two sorted runs, with the features of both taken once.
std::vector<TermWord> qx_featureUnion(std::span<const TermWord> a, std::span<const TermWord> b);

TermWord qx_sortFeatureList(TermWord list);
bool qx_isSortedFeatureList(TermWord list);

// The sorted list, or 0 unless the term is a proper list of determined features.
TermWord qx_normalizeFeatureList(TermWord list);

// These take and answer sorted lists.
TermWord qx_featureListInsert(TermWord feature, TermWord list);
TermWord qx_featureListInsertAll(TermWord unsortedFeatures, TermWord list);
TermWord qx_featureListUnion(TermWord a, TermWord b);
bool qx_featureListEqual(TermWord a, TermWord b);
