// The six relation atoms that sums and distances take as an argument.
#pragma once

#include <optional>

#include "include/qx_types.h"

enum class RelationAtom { Eq, Neq, Leq, Less, Geq, Greater };

// The message of the type error for any other literal.
inline constexpr const char* UnknownRelation =
    "Expected one of the following: =: , \\=: , =<: , <: , >=: or >:.";

const char* relationText(RelationAtom relation);
std::optional<RelationAtom> parseRelation(TermWord literal);

// Between integers, a strict relation is the other one with an offset of 1.
constexpr bool isStrict(RelationAtom relation) {
  return relation == RelationAtom::Less || relation == RelationAtom::Greater;
}
