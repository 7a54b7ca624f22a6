// Variable objects. An unbound variable is a bare cell until something waits for it or constrains it; then
// the cell holds a VarObject instead. Simple variables and futures are implemented here, the constrained
// kinds by the constraint kernel through a table, and the distributed ones as subclasses of ExtVar.
//
// A variable is *local* when binding it need not be undone: it belongs to the current board or, in a shallow
// guard, it was made in that guard. All other bindings go on the trail.
#pragma once

#include "machine/machine.h"
#include "machine/suspension.h"
#include "support/output_stream.h"

// When two variable objects meet, the one of the smaller kind decides.
enum VarKind : uint32_t {
  VarKindExt,
  VarKindSimple,
  VarKindFuture,
  VarKindBool,
  VarKindFd,
  VarKindOpenRecord,
  VarKindFs,
  VarKindCt,
};

enum class VarStatus {
  Kinded,
  Free,
  Future,
  Determined,  // It stands for a value that has not arrived yet.
  Unknown,     // Only another site can tell.
};

struct VarObject {
  static constexpr uint32_t ExportedBit = 1;

  VarObject(VarKind kind, Board* home) : kind(kind), homeWord(toWord(home)) {}

  Board* home() const { return fromWord<Board>(homeWord & ~ExportedBit)->resolved(); }
  void setHome(Board* home) { homeWord = toWord(home) | (homeWord & ExportedBit); }

  // It has been handed to another site, so whatever it is bound to must be exportable too.
  bool isExported() const { return (homeWord & ExportedBit) != 0; }
  void markExported() { homeWord |= ExportedBit; }

  bool isConstrained() const { return kind >= VarKindBool; }

  // The content of its cell. Like any variable word, it must be in one cell only.
  TermWord word() const { return qx_makeTagged(this, TagVarObject); }

  VarKind kind;
  uint32_t homeWord;
  Low<SuspensionList> suspensions = nullptr;  // The collector's forwarding mark goes here.
};

inline VarObject* qx_varObject(TermWord word) { return qx_untag<VarObject>(word, TagVarObject); }

// The variable object of this kind that a dereferenced word holds, or null.
inline VarObject* qx_varObjectOfKind(TermWord word, VarKind kind) {
  return qx_isVarObject(word) && qx_varObject(word)->kind == kind ? qx_varObject(word) : nullptr;
}

// In what follows, `cell` holds the variable, and `tentative` says that a shallow guard or an equality test
// is running, which will undo the binding.

class ExtVar : public VarObject {
 public:
  explicit ExtVar(Board* home) : VarObject(VarKindExt, home) {}

  // The vtable pointer lies in front of the VarObject, and it is the VarObject that the cell points to.
  static ExtVar* from(VarObject* variable) { return static_cast<ExtVar*>(variable); }

  static void* operator new(size_t size) { return qx_alignedFreeListAlloc(size); }
  static void operator delete(void* block, size_t size) { qx_alignedFreeListFree(block, size); }
  virtual ~ExtVar() = default;

  virtual int typeId() const = 0;

  // A shallow copy, whose home and suspensions the collector sets. Later it calls gcRecurse on the copy.
  virtual ExtVar* copyForGc() = 0;
  virtual void gcRecurse() = 0;

  virtual BuiltinStatus unify(TermWord* cell, TermWord* otherCell, bool tentative) = 0;
  virtual BuiltinStatus bind(TermWord* cell, TermWord value, bool tentative) = 0;
  virtual bool valid(TermWord value) = 0;
  virtual TermWord statusTerm() = 0;
  virtual VarStatus status() = 0;
  virtual void dispose() = 0;
  virtual BuiltinStatus addSusp(TermWord* cell, Suspension suspension, bool registerOuter) = 0;
  virtual int suspCount() = 0;
  virtual void print(qxostream& stream, int depth) = 0;
  virtual void printLong(qxostream& stream, int depth) { print(stream, depth); }
  virtual BuiltinStatus assign(TermWord* cell, TermWord value, bool tentative) = 0;
};

// The operations of a constrained kind. Until start-up fills a kind's row, each reports an internal error.
struct VarKindOps {
  bool (*valid)(VarObject* variable, TermWord value);
  BuiltinStatus (*bind)(VarObject* variable, TermWord* cell, TermWord value, bool tentative);

  // The other cell holds a variable object of the same or a larger kind.
  BuiltinStatus (*unify)(VarObject* variable, TermWord* cell, TermWord* otherCell, bool tentative);
  void (*dispose)(VarObject* variable);
  void (*print)(qxostream& stream, const char* name, VarObject* variable, int depth);
  int (*suspCount)(VarObject* variable);

  // A copy with blocks and event lists of its own, whose home and general list the collector sets. It must
  // not collect terms: that is for gcRecurse, which is called later on the copy and may be null.
  VarObject* (*copy)(VarObject* variable);
  void (*gcRecurse)(VarObject* variable);
};

VarKindOps& varKindOps(VarKind kind);

// What the engine asks of open records. Start-up fills it.
struct OpenRecordOps {
  // Whether the variable can no longer become a record of this label and shape.
  bool (*excludes)(VarObject* variable, TermWord label, ArityWord arity);

  // Its label, which may be unbound.
  TermWord (*label)(VarObject* variable);

  // The field at a feature that it is known to have, or 0.
  TermWord (*lookup)(VarObject* variable, TermWord feature);

  // Record^Feature. For StatusSuspend it names the variables itself.
  BuiltinStatus (*select)(TermWord record, TermWord feature, TermWord& field);
};

inline OpenRecordOps openRecordOps;

// Raises an error unless the value may go to another site. Start-up fills it.
inline BuiltinStatus (*exportCheckHook)(TermWord value);

inline VarObject* qx_makeSimpleVar(Board* home) { return freeListNew<VarObject>(VarKindSimple, home); }

// The object in a variable's cell. A bare variable becomes a simple one first.
inline VarObject* qx_ensureVarObject(TermWord* cell) {
  if (qx_isFreeVar(*cell)) *cell = qx_makeSimpleVar(qx_freeVarBoard(*cell))->word();
  return qx_varObject(*cell);
}

// Of a variable word of either form.
inline Board* qx_varHome(TermWord word) {
  return qx_isFreeVar(word) ? qx_freeVarBoard(word)->resolved() : qx_varObject(word)->home();
}
VarStatus qx_varStatus(TermWord word);

inline bool qx_simpleVarInCurrentSpace(const TermWord* cell) {
  return qx_varHome(*cell) == machine.currentBoard;
}
inline bool qx_varInCurrentSpace(const VarObject* variable) {
  return variable->home() == machine.currentBoard;
}

inline bool qx_isLocalVar(const TermWord* cell) {
  if (machine.guardMark) return machine.guardMark.precedes(cell);
  return machine.onToplevel() || qx_simpleVarInCurrentSpace(cell);
}

// The dispatch on the kind.

bool qx_varValid(VarObject* variable, TermWord value);
BuiltinStatus qx_varBind(VarObject* variable, TermWord* cell, TermWord value, bool tentative = false);
BuiltinStatus qx_varUnify(VarObject* variable, TermWord* cell, TermWord* otherCell, bool tentative = false);

// The binding by the variable's owner, which a future does not refuse.
BuiltinStatus qx_varAssign(VarObject* variable, TermWord* cell, TermWord value, bool tentative = false);
void qx_varDispose(VarObject* variable);
void qx_varPrint(qxostream& stream, const char* name, VarObject* variable, int depth);
int qx_varSuspCount(VarObject* variable);

inline VarStatus qx_extVarStatus(VarObject* variable) { return ExtVar::from(variable)->status(); }
inline TermWord qx_extVarStatusTerm(VarObject* variable) { return ExtVar::from(variable)->statusTerm(); }

// Answers StatusSuspend once it is added, StatusProceed when asking for a future has bound it, or StatusRaise
// where waiting is forbidden. With `registerOuter`, the spaces between here and the variable's home note it.
BuiltinStatus qx_varAddSuspension(TermWord* cell, Suspension suspension, bool registerOuter = true);

// The same without asking the kind.
void qx_varAddQuietSuspension(VarObject* variable, Suspension suspension, bool registerOuter = true);

// The binding primitives. They wake the general suspension list only; a kind wakes its other lists itself.

// For good. The object is disposed of, and if the value is a variable it inherits the remaining suspensions.
void qx_bindVarWake(VarObject* variable, TermWord* cell, TermWord value);
void qx_bindVarTrailed(VarObject* variable, TermWord* cell, TermWord value);

// The first for a local variable, else the second.
void qx_bindVarObject(VarObject* variable, TermWord* cell, TermWord value);

// For good, from whatever board, of whatever unbound variable the term leads to.
void qx_bindVarUntrailed(TermWord term, TermWord value);

inline void qx_bindFreeVar(TermWord* cell, TermWord value) {
  if (*cell != machine.localVarWord && !qx_isLocalVar(cell)) machine.trail.note(cell);
  *cell = value;
}
