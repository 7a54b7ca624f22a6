// The Finalize module. It takes only values with an identity that belong to the top level, since the
// collector may copy or drop any other without their having become garbage.

#include "builtins/args.h"
#include "gc/finalization.h"

namespace {

enum class Globality { Undetermined, Global, NotGlobal };

bool isGlobalConst(const ConstObject* constant) {
  switch (constant->kind()) {
    case ConstKind::BigInt:
    case ConstKind::Resource: return false;
    case ConstKind::ForeignPointer:
    case ConstKind::Builtin: return true;
    default: return qx_homeBoard(static_cast<const SituatedConst*>(constant))->isRoot();
  }
}

Globality finalizeGlobality(TermWord term) {
  term = qx_deref(term);
  if (qx_isVarWord(term)) return Globality::Undetermined;
  if (qx_isExtension(term)) {
    Board* home = qx_extension(term)->homeBoard();
    if (!home || home->resolved()->isRoot()) return Globality::Global;
  }
  return qx_isConst(term) && isGlobalConst(qx_constObject(term)) ? Globality::Global : Globality::NotGlobal;
}

// The error names the builtin and, if it has several arguments, the role of this one.
BuiltinStatus requireGlobal(TermWord term, std::same_as<const char*> auto... culprit) {
  const Globality globality = finalizeGlobality(term);
  if (globality == Globality::Undetermined) return qx_suspendOn(term);
  if (globality == Globality::Global) return StatusProceed;
  return raiseKernelError("nonGlobal", qx_atomFromString(culprit)..., term);
}

BuiltinStatus BIfinalizeRegister(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(requireGlobal(args[0], "Finalize.register", "object"));
  QX_TRY(requireGlobal(args[1], "Finalize.register", "handler"));
  qx_registerFinalization(args[0], args[1]);
  return StatusProceed;
}

BuiltinStatus BIfinalizeSetHandler(TermWord* x, const int* locations) {
  const TermWord handler = Args{x, locations}[0];
  QX_TRY(requireGlobal(handler, "Finalize.setHandler"));
  if (!qx_isProcedure(handler) && !qx_as<ObjectRecord>(handler)) return raiseTypeError(0, "Procedure|Object");
  qx_setFinalizationHandler(handler);
  return StatusProceed;
}

}  // namespace

const BuiltinDescriptor* mod_int_Finalize() {
  static const BuiltinDescriptor table[] = {
      {"register", 2, 0, BIfinalizeRegister},
      {"setHandler", 1, 0, BIfinalizeSetHandler},
      {},
  };
  return table;
}
