// The C interface: variables and the values with an identity, extensions, and the collector's roots.

#include "terms/entities.h"
#include "gc/copy.h"
#include "include/qx.h"
#include "machine/unify.h"
#include "terms/extension.h"
#include "terms/roots.h"

// Lets C code unify terms, make values with an identity, wrap its own pointers and objects, and
// register roots with the collector. Names, cells, ports and chunks get the board that is current
// at the time of the call as their home.
BuiltinStatus QX_unify(TermWord a, TermWord b) { return qx_unifyTerms(a, b); }

BuiltinStatus QX_unifyInThread(TermWord a, TermWord b) {
  qx_unifyInThread(a, b);
  // The answer is the same whatever becomes of the unification, so a caller cannot learn its
  // outcome from the status.
  return StatusProceed;
}

TermWord QX_newVariable() { return qx_makeVariable(); }
TermWord QX_newName() { return qx_makeName(machine.currentBoard); }
TermWord QX_newCell(TermWord content) { return heapNew<CellConst>(machine.currentBoard, content)->term(); }
TermWord QX_newPort(TermWord stream) { return heapNew<PortConst>(machine.currentBoard, stream)->term(); }

TermWord QX_newChunk(TermWord record) {
  // A term that is no record gives 0 without a warning, so the caller has to check.
  return QX_isRecord(record) ? heapNew<ChunkConst>(machine.currentBoard, qx_deref(record))->term() : 0;
}

int QX_onToplevel() { return machine.onToplevel(); }

TermWord QX_makeForeignPointer(void* pointer) { return heapNew<ForeignPointerConst>(pointer)->term(); }

void* QX_getForeignPointer(TermWord term) {
  if (const auto* foreign = qx_as<ForeignPointerConst>(qx_deref(term))) return foreign->pointer;
  QX_warning("Foreign pointer expected in QX_getForeignPointer.\n Got 0x%x. Result unspecified.\n", term);
  // A stored null pointer gives the same result, and only the warning tells the two apart.
  return nullptr;
}

unsigned QX_getUniqueId() { return qx_newUniqueId(); }
TermWord QX_extension(QX_Extension* object) { return qx_makeExtension(object); }
QX_Extension* QX_getExtension(TermWord term) { return qx_extension(qx_deref(term)); }
// An object without a home counts as local in each board.
int _QX_isLocal_QX_Extension(Board* home) { return !home || home->resolved() == machine.currentBoard; }

int QX_protect(TermWord* location) {
  qx_gcProtect(location);
  return 1;
}

int QX_unprotect(TermWord* location) { return qx_gcUnprotect(location); }

void QX_collect(TermWord* location) { qx_gcTerm(location); }
