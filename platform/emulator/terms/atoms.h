// The predefined literals: atoms::nil, names::unit and so on. One whose text is a C++ keyword ends in an
// underscore. An atom that is needed only on a rare path comes from qx_atomFromString instead.
#pragma once

#include "terms/literal.h"

#define QX_ATOM(identifier, text) \
  namespace atoms {               \
  inline TermWord identifier;     \
  }
#define QX_NAME(identifier, text) \
  namespace names {               \
  inline TermWord identifier;     \
  }
#include "terms/atoms.def"
#undef QX_ATOM
#undef QX_NAME

void initAtomCache();

inline TermWord qx_makeBool(bool value) { return value ? names::true_ : names::false_; }
inline bool qx_isBool(TermWord word) { return word == names::true_ || word == names::false_; }
