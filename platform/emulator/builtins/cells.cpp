// The modules Cell and Lock. Taking and releasing a lock are instructions.
#include "builtins/cells.h"

#include "builtins/args.h"
#include "machine/distribution_hooks.h"
#include "machine/selection.h"

namespace {

// Where the content is, if it can be changed without the distribution layer's knowledge; else null.
TermWord* unwatchedContents(CellConst* cell) {
  if (cell->state() == TertiaryState::Local) return &cell->value;
  return cell->state() == TertiaryState::Manager && !cell->watchers ? qx_cellContents(cell) : nullptr;
}

BuiltinStatus BIcellNew(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return args.result(1, heapNew<CellConst>(machine.currentBoard, args[0])->term());
}

[[gnu::flatten]] BuiltinStatus BIcellAccess(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(cell, args.constant<CellConst>(0, "Cell"));
  if (cell->state() == TertiaryState::Local) return args.result(1, cell->value);
  const TermWord value = qx_makeVariable();
  return args.resultAfter(distributionHooks.cellDoAccess(cell, value), 1, value);
}

[[gnu::flatten]] BuiltinStatus BIcellAssign(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(cell, args.constant<CellConst>(0, "Cell"));
  TermWord oldValue = 0;
  return cellExchange(cell, args[1], oldValue);
}

[[gnu::flatten]] BuiltinStatus BIcellExchange(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(cell, args.constant<CellConst>(0, "Cell"));
  TermWord oldValue = 0;
  const BuiltinStatus status = cellExchange(cell, args[1], oldValue);
  return args.resultAfter(status, 2, oldValue);
}

BuiltinStatus BIlockNew(TermWord* x, const int* locations) {
  return Args{x, locations}.result(0, heapNew<LockConst>(machine.currentBoard)->term());
}

}  // namespace

BuiltinStatus cellExchange(CellConst* cell, TermWord newValue, TermWord& oldValue) {
  QX_TRY(requireLocal(cell, atoms::cell));
  if (TermWord* contents = unwatchedContents(cell)) [[likely]] {
    oldValue = std::exchange(*contents, newValue);
    return StatusProceed;
  }
  oldValue = qx_makeVariable();
  return distributionHooks.cellDoExchange(cell, oldValue, newValue);
}

const BuiltinDescriptor* mod_int_Cell() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<isConstOf<CellConst>>},
      {"new", 1, 1, BIcellNew},
      {"access", 1, 1, BIcellAccess},
      {"assign", 2, 0, BIcellAssign},
      {"exchangeFun", 2, 1, BIcellExchange},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Lock() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<isConstOf<LockConst>>},
      {"new", 0, 1, BIlockNew},
      {},
  };
  return Table;
}
