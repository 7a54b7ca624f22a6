/*
 * Maps relations to their atom texts and back through one table.
 */
#include "libfd/relation.h"

#include <string_view>

#include "terms/literal.h"

namespace {

// Indexed by the value of RelationAtom, so both must keep the same order.
constexpr const char* RelationTexts[] = {"=:", "\\=:", "=<:", "<:", ">=:", ">:"};

}  // namespace

const char* relationText(RelationAtom relation) { return RelationTexts[static_cast<int>(relation)]; }

// Terms that are no atom and atoms with another text both give nullopt.
std::optional<RelationAtom> parseRelation(TermWord literal) {
  if (!qx_isAtom(literal)) return std::nullopt;
  const std::string_view text = qx_literalPrintName(literal);
  for (size_t index = 0; index < std::size(RelationTexts); ++index) {
    if (text == RelationTexts[index]) return static_cast<RelationAtom>(index);
  }
  return std::nullopt;
}
