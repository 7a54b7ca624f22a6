// The Browser module: what a tool that shows values while they are being computed needs beyond the language.

#include "builtins/args.h"
#include "builtins/cells.h"
#include "machine/installation.h"
#include "machine/unify.h"
#include "machine/variable.h"
#include "scheduler/time_slice.h"
#include "terms/printer.h"

namespace {

// The features of a chunk, an object or a class; the other constants that count as chunks have none.
Expected<TermWord> chunkFeatures(const Args& args) {
  const auto isChunkConst = [](TermWord word) { return qx_isConst(word) && qx_constObject(word)->isChunk(); };
  QX_EXPECT(chunk, args.valueThat(0, isChunkConst, "Chunk"));
  if (const auto* object = qx_as<ObjectRecord>(chunk)) return qx_objectFeatureList(object);
  if (const auto* cls = qx_as<ClassRecord>(chunk)) return qx_classFeatureList(cls);
  const auto* plain = qx_as<ChunkConst>(chunk);
  return plain ? RecordView(qx_deref(plain->record)).arity().featureList() : atoms::nil;
}

BuiltinStatus BIbrowserChunkWidth(TermWord* x, const int* locations) {
  const Args args{x, locations};
  if (const auto* object = qx_as<ObjectRecord>(args[0])) return args.intResult(1, qx_objectWidth(object));
  if (const auto* cls = qx_as<ClassRecord>(args[0])) return args.intResult(1, qx_classWidth(cls));
  QX_EXPECT(features, chunkFeatures(args));
  return args.intResult(1, qx_checkList(features).length);
}

BuiltinStatus BIbrowserChunkArity(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(features, chunkFeatures(args));
  return args.result(1, features);
}

BuiltinStatus BIbrowserRecordCIsVarB(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const TermWord word = qx_deref(args[0]);
  return args.boolResult(1, qx_isRecord(word) || qx_varObjectOfKind(word, VarKindOpenRecord));
}

BuiltinStatus tellTrue(TermWord* x, const int* /*locations*/) { return qx_unifyTerms(x[0], names::true_); }

BuiltinStatus BIbrowserGetsBoundB(TermWord* x, const int* locations) {
  const Args args{x, locations};
  if (!qx_isRef(args[0])) return StatusProceed;
  const TermWord signal = args[1];
  ThreadRecord* thread = qx_newThread(machine.currentBoard);
  const BuiltinStatus status = qx_varAddSuspension(qx_refCell(args[0]), thread);
  if (status != StatusSuspend) qx_wakeThread(thread);
  // When waiting is refused, the thread only has to end, since its space counts it.
  if (status != StatusSuspend && status != StatusProceed) return status;
  thread->stack->pushCFun(tellTrue, {&signal, 1});
  return StatusProceed;
}

// The exchange cannot be taken back, so the builtin must not be called again: if the old tail cannot be bound
// yet, a new thread waits for that.
BuiltinStatus appendToStream(CellConst* cell, TermWord element) {
  const TermWord newTail = qx_makeVariable();
  const TermWord link = qx_makePair(element, newTail);
  TermWord oldTail = 0;
  const BuiltinStatus exchanged = cellExchange(cell, newTail, oldTail);
  if (exchanged != StatusProceed && exchanged != StatusRunPending) return exchanged;
  const BuiltinStatus status = qx_unifyTerms(oldTail, link);
  if (status == StatusSuspend) {
    machine.clearSuspensionVars();
    qx_unifyInThread(oldTail, link);
  }
  return status == StatusSuspend || status == StatusProceed ? exchanged : status;
}

BuiltinStatus appendInHomeSpace(CellConst* cell, TermWord element) {
  const InstallResult installed = qx_boardPathInstall(qx_homeBoard(cell));
  if (installed == InstallResult::Installed) return appendToStream(cell, element);
  QX_error("deep: install");
  if (installed == InstallResult::Failed) failCurrentBoard();
  return StatusFail;
}

BuiltinStatus BIbrowserDeepFeed(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(cell, args.constant<CellConst>(0, "Cell"));
  Board* caller = machine.currentBoard;
  const BuiltinStatus status = appendInHomeSpace(cell, args[1]);
  if (qx_boardPathInstall(caller) == InstallResult::Installed) return status;
  // The new element contradicts the caller's space. That has to fail even if this thread catches its failure.
  QX_error("deep: install back");
  qx_newRunnableThread(machine.currentBoard)->stack->pushCall(builtinCache.fail);
  return StatusFail;
}

BuiltinStatus BIbrowserGetTermSize(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(depth, args.intValue(1));
  QX_EXPECT(width, args.intValue(2));
  return args.intResult(3, static_cast<long>(qx_termTextSize(args[0], depth, width)));
}

BuiltinStatus BIbrowserAddr(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const TermWord term = args[0];
  return args.intResult(1, qx_isRef(term) ? term : (term - qx_tagOf(term)) >> 2);
}

}  // namespace

const BuiltinDescriptor* mod_int_Browser() {
  static const BuiltinDescriptor table[] = {
      {"chunkWidth", 1, 1, BIbrowserChunkWidth},
      {"chunkArity", 1, 1, BIbrowserChunkArity},
      {"recordCIsVarB", 1, 1, BIbrowserRecordCIsVarB},
      {"getsBoundB", 2, 0, BIbrowserGetsBoundB},
      {"deepFeed", 2, 0, BIbrowserDeepFeed},
      {"getTermSize", 3, 1, BIbrowserGetTermSize},
      {"addr", 1, 1, BIbrowserAddr},
      {},
  };
  return table;
}
