// The ByteString module.

#include <compare>

#include "builtins/args.h"
#include "builtins/packed_strings.h"

namespace {

Expected<ByteString*> byteString(const Args& args, int index) {
  return args.extension<ByteString>(index, "ByteString");
}

BuiltinStatus BIbyteStringMake(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const ListShape shape = qx_checkList(args[0]);
  QX_TRY(requireShape(shape, 0, "list of chars"));
  auto* string = new ByteString(shape.length);
  uint8_t* next = string->data();
  for (const TermWord code : ListElements(args[0])) {
    if (!qx_isCharCode(code)) return raiseTypeError(0, "list of bytes");
    *next++ = qx_smallIntValue(code);
  }
  return args.result(1, string->term());
}

BuiltinStatus BIbyteStringGet(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, byteString(args, 0));
  QX_EXPECT(index, args.intValue(1));
  if (!string->covers(index)) return raiseIndexOutOfBound("ByteString.get", args[0], args[1]);
  return args.intResult(2, string->data()[index]);
}

BuiltinStatus BIbyteStringAppend(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(first, byteString(args, 0));
  QX_EXPECT(second, byteString(args, 1));
  return args.result(2, makeByteString(first->bytes(), second->bytes()));
}

BuiltinStatus BIbyteStringSlice(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, byteString(args, 0));
  QX_EXPECT(from, args.intValue(1));
  QX_EXPECT(to, args.intValue(2));
  if (from < 0 || from > to || to > string->width()) {
    return raiseIndexOutOfBound("ByteString.slice", args[0], args[1], args[2]);
  }
  return args.result(3, makeByteString(string->bytes().substr(from, to - from)));
}

BuiltinStatus BIbyteStringWidth(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, byteString(args, 0));
  return args.intResult(1, string->width());
}

BuiltinStatus BIbyteStringToString(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, byteString(args, 0));
  return args.result(1, qx_makeString(string->bytes()));
}

BuiltinStatus BIbyteStringToStringWithTail(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, byteString(args, 0));
  return args.result(2, qx_makeString(string->bytes(), args[1]));
}

BuiltinStatus BIbyteStringStrchr(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(string, byteString(args, 0));
  QX_EXPECT(from, args.intValue(1));
  QX_EXPECT(code, args.intValue(2));
  if (!string->covers(from)) return raiseIndexOutOfBound("ByteString.strchr", args[0], args[1]);
  if (!qx_isCharCode(args[2])) return raiseTypeError(2, "char");
  const size_t found = string->bytes().find(static_cast<char>(code), from);
  return found == std::string_view::npos ? args.boolResult(3, false)
                                         : args.intResult(3, static_cast<long>(found));
}

// Programs rely on the bytes being signed here: 128 to 255 sort first.
BuiltinStatus BIbyteStringCmp(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(first, byteString(args, 0));
  QX_EXPECT(second, byteString(args, 1));
  const std::string_view a = first->bytes();
  const std::string_view b = second->bytes();
  const auto order = std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(), [](int8_t left, int8_t right) { return left <=> right; });
  return args.intResult(2, int{std::is_gt(order)} - int{std::is_lt(order)});
}

}  // namespace

const BuiltinDescriptor* mod_int_ByteString() {
  static const BuiltinDescriptor table[] = {
      {"is", 1, 1, BItypeTest<isExtensionOf<ByteString>>},
      {"make", 1, 1, BIbyteStringMake},
      {"get", 2, 1, BIbyteStringGet},
      {"append", 2, 1, BIbyteStringAppend},
      {"slice", 3, 1, BIbyteStringSlice},
      {"width", 1, 1, BIbyteStringWidth},
      {"toString", 1, 1, BIbyteStringToString},
      {"toStringWithTail", 2, 1, BIbyteStringToStringWithTail},
      {"strchr", 3, 1, BIbyteStringStrchr},
      {"cmp", 2, 1, BIbyteStringCmp},
      {},
  };
  return table;
}
