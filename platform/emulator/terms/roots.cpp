#include "terms/roots.h"

#include <unordered_map>

#include "terms/literal.h"

namespace {

// Never destroyed, since static objects hold roots.
std::unordered_map<TermWord*, unsigned>& protectionCounts() {
  static auto* const counts = new std::unordered_map<TermWord*, unsigned>;
  return *counts;
}

}  // namespace

void qx_gcProtect(TermWord* location) { ++protectionCounts()[location]; }

bool qx_gcUnprotect(TermWord* location) {
  const auto found = protectionCounts().find(location);
  if (found == protectionCounts().end()) return false;
  if (--found->second == 0) protectionCounts().erase(found);
  return true;
}

bool qx_needsProtection(TermWord term) {
  return qx_isLiteral(term) ? qx_literal(term)->isCollected() : !qx_isSmallInt(term);
}

void qx_gcProtectIfNeeded(TermWord* location) {
  if (qx_needsProtection(*location)) qx_gcProtect(location);
}

void qx_forEachRoot(void (*visit)(TermWord* location)) {
  for (const auto& [location, count] : protectionCounts()) visit(location);
}
