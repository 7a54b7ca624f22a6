/*
 * Halves an integer, waiting while it is unbound and refusing other types before QX_intToC reads
 * it, then odd numbers before dividing.
 */
#include "qx.h"

BuiltinStatus probeHalf(TermWord* x, const int* locations) {
  const TermWord number = *QX_argument(x, locations, 0);
  if (QX_isVariable(number)) return QX_suspendOnInternal(number);
  if (!QX_isInt(number)) return QX_typeError(0, "Int");
  if (QX_intToC(number) % 2 != 0) return QX_raiseErrorC("probe", 2, QX_atom("odd"), number);
  *QX_argument(x, locations, 1) = QX_int(QX_intToC(number) / 2);
  return StatusProceed;
}
