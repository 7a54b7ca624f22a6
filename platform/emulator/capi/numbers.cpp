// The C interface: truth values and numbers, to and from C and text.

#include <cstring>

#include "include/qx.h"
#include "terms/atoms.h"
#include "terms/feature.h"

TermWord QX_true() { return names::true_; }
TermWord QX_false() { return names::false_; }
TermWord QX_unit() { return names::unit; }
int QX_boolToC(TermWord term) { return QX_isTrue(term); }

int QX_smallIntMin() { return SmallIntMin; }
int QX_smallIntMax() { return SmallIntMax; }

TermWord QX_int(int value) { return qx_intFromLong(value); }
TermWord QX_unsignedInt(unsigned value) { return qx_intFromLong(value); }
TermWord QX_unsignedLong(unsigned long value) { return qx_intFromUnsignedLong(value); }
TermWord QX_float(double value) { return qx_makeFloat(value); }

int QX_intToC(TermWord integer) {
  return static_cast<int>(qx_clampInt(qx_deref(integer), INT32_MIN, INT32_MAX));
}

// It saturates at 32 bits, however wide a long is: what is converted with it travels in that many.
unsigned long QX_intToCulong(TermWord integer) { return qx_clampInt(qx_deref(integer), 0, UINT32_MAX); }

double QX_floatToC(TermWord number) { return qx_floatValue(qx_deref(number)); }

TermWord QX_CStringToInt(const char* text) { return text ? qx_intFromText(text) : 0; }
TermWord QX_CStringToFloat(const char* text) { return qx_makeFloat(qx_doubleFromText(text)); }

TermWord QX_CStringToNumber(const char* text) {
  return text && std::strchr(text, '.') ? QX_CStringToFloat(text) : QX_CStringToInt(text);
}

const char* QX_parseInt(const char* text) { return qx_skipIntLiteral(text); }
const char* QX_parseFloat(const char* text) { return qx_skipFloatLiteral(text); }

int QX_featureCmp(TermWord a, TermWord b) { return featureCmp(qx_deref(a), qx_deref(b)); }
