// The BitString module.

#include <functional>

#include "builtins/args.h"
#include "builtins/packed_strings.h"

namespace {

Expected<BitString*> bitString(const Args& args, int index) {
  return args.extension<BitString>(index, "BitString");
}

BuiltinStatus BIbitStringMake(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(width, args.longValue(0));
  if (width < 0 || width > INT32_MAX) return raiseTypeError(0, "Int>0");
  QX_EXPECT(indices, args.list(1, "list of ints"));
  auto* string = new BitString(static_cast<int>(width));
  for (const TermWord index : ListElements(indices)) {
    if (!qx_isSmallInt(index) || !string->covers(qx_smallIntValue(index))) {
      return raiseTypeError(1, "list of small ints");
    }
    string->put(qx_smallIntValue(index), true);
  }
  return args.result(2, string->term());
}

template <class Operation>
BuiltinStatus combine(const Args& args, const char* builtin, Operation operation) {
  QX_EXPECT(first, bitString(args, 0));
  QX_EXPECT(second, bitString(args, 1));
  if (first->width() != second->width()) {
    return raiseKernelError(builtin, qx_atomFromString("widthMismatch"), args[0], args[1]);
  }
  auto* result = new BitString(first->width());
  std::ranges::transform(first->bytes(), second->bytes(), result->data(), operation);
  return args.result(2, result->term());
}

BuiltinStatus BIbitStringConj(TermWord* x, const int* locations) {
  return combine({x, locations}, "BitString.conj", std::bit_and());
}

BuiltinStatus BIbitStringDisj(TermWord* x, const int* locations) {
  return combine({x, locations}, "BitString.disj", std::bit_or());
}

BuiltinStatus BIbitStringNega(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, bitString(args, 0));
  auto* result = new BitString(string->width());
  std::ranges::transform(string->bytes(), result->data(), std::bit_not());
  result->clearPadding();
  return args.result(1, result->term());
}

BuiltinStatus BIbitStringGet(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, bitString(args, 0));
  QX_EXPECT(index, args.intValue(1));
  if (!string->covers(index)) return raiseIndexOutOfBound("BitString.get", args[0], args[1]);
  return args.boolResult(2, string->get(index));
}

BuiltinStatus BIbitStringPut(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, bitString(args, 0));
  QX_EXPECT(index, args.intValue(1));
  QX_EXPECT(on, args.boolean(2, "bool"));
  if (!string->covers(index)) return raiseIndexOutOfBound("BitString.put", args[0], args[1]);
  BitString* result = string->copyForGc();
  result->put(index, on);
  return args.result(3, result->term());
}

BuiltinStatus BIbitStringWidth(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, bitString(args, 0));
  return args.intResult(1, string->width());
}

BuiltinStatus BIbitStringToList(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, bitString(args, 0));
  ListBuilder indices;
  for (int index = 0; index < string->width(); ++index) {
    if (string->get(index)) indices.add(qx_intFromLong(index));
  }
  return args.result(1, indices.finish());
}

}  // namespace

const BuiltinDescriptor* mod_int_BitString() {
  static const BuiltinDescriptor table[] = {
      {"is", 1, 1, BItypeTest<isExtensionOf<BitString>>},
      {"make", 2, 1, BIbitStringMake},
      {"conj", 2, 1, BIbitStringConj},
      {"disj", 2, 1, BIbitStringDisj},
      {"nega", 1, 1, BIbitStringNega},
      {"get", 2, 1, BIbitStringGet},
      {"put", 3, 1, BIbitStringPut},
      {"width", 1, 1, BIbitStringWidth},
      {"toList", 1, 1, BIbitStringToList},
      {},
  };
  return table;
}
