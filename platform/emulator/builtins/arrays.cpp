// The module Array.
#include <algorithm>

#include "builtins/args.h"

namespace {

BuiltinStatus BIarrayNew(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.awaitBoth());
  QX_TRY(args.integer(0).status);
  QX_TRY(args.integer(1).status);
  QX_EXPECT(low, args.smallInt(0));
  QX_EXPECT(high, args.smallInt(1));
  const uint32_t width = std::max(high - low + 1, 0);
  const auto* array = heapNew<ArrayConst>(machine.currentBoard, low, width);
  std::fill_n(array->elements.get(), width, args[2]);
  return args.result(3, array->term());
}

BuiltinStatus BIarrayLow(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(array, args.array(0));
  return args.intResult(1, array->low);
}

BuiltinStatus BIarrayHigh(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(array, args.array(0));
  return args.intResult(1, long{array->low} + array->width - 1);
}

[[gnu::flatten]] BuiltinStatus BIarrayGet(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.awaitBoth());
  QX_EXPECT(array, args.array(0));
  QX_EXPECT(index, args.smallInt(1));
  if (!array->covers(index)) return raiseKernelError(atoms::array, args[0], args[1]);
  return args.result(2, array->at(index));
}

[[gnu::flatten]] BuiltinStatus BIarrayPut(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(args.awaitBoth());
  QX_EXPECT(array, args.array(0));
  QX_EXPECT(index, args.smallInt(1));
  QX_TRY(requireLocal(array, atoms::array));
  if (!array->covers(index)) return raiseKernelError(atoms::array, args[0], args[1]);
  array->at(index) = args[2];
  return StatusProceed;
}

}  // namespace

const BuiltinDescriptor* mod_int_Array() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<isConstOf<ArrayConst>>},
      {"new", 3, 1, BIarrayNew},
      {"low", 1, 1, BIarrayLow},
      {"high", 1, 1, BIarrayHigh},
      {"get", 2, 1, BIarrayGet},
      {"put", 3, 0, BIarrayPut},
      {},
  };
  return Table;
}
