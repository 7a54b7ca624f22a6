// The module Parser: source files and virtual strings to Tree#Log.

#include "builtins/args.h"
#include "compiler/parser.h"
#include "compiler/source_files.h"

namespace {

// options(defines:Dictionary vesk:Bool allowdeprecated:Bool), where the last two are optional. It does not
// wait for the fields.
Expected<ParseOptions> parseOptions(const Args& args, int index) {
  QX_EXPECT(record, args.record(index, "ParseOptions"));
  const auto field = [&](const char* feature, TermWord otherwise) {
    // A missing field falls back to the given default; a present one is dereferenced but not
    // waited for.
    const TermWord value = RecordView(record).find(qx_atomFromString(feature));
    return value ? qx_deref(value) : otherwise;
  };
  // A missing field defaults to unit, which is no dictionary, so leaving out defines is a type
  // error.
  auto* defines = qx_as<DictionaryConst>(field("defines", names::unit));
  if (!defines) return raiseTypeError(index, "ParseOptions");
  // Just the value true counts as true. A missing allowdeprecated is true, but an unbound one is
  // false.
  return ParseOptions{.defines = defines,
                      .vesk = field("vesk", names::false_) == names::true_,
                      .allowDeprecated = field("allowdeprecated", names::true_) == names::true_};
}

// One wrapper serves files and virtual strings; Parse is fixed at compile time, which gives each
// its own plain function for the table.
template <auto Parse>
BuiltinStatus BIparse(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(text, args.virtualString(0));
  QX_EXPECT(options, parseOptions(args, 1));
  return args.result(2, Parse(text, options));
}

BuiltinStatus BIexpandFileName(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(name, args.virtualString(0));
  // A search without result answers false and raises nothing.
  const auto path = findSourceFile(name);
  return args.result(1, path ? qx_atomFromString(*path) : names::false_);
}

}  // namespace

// The empty descriptor ends the table.
const BuiltinDescriptor* mod_int_Parser() {
  static constexpr BuiltinDescriptor Builtins[] = {
      {"file", 2, 1, BIparse<parseFile>},
      {"virtualString", 2, 1, BIparse<parseText>},
      {"expandFileName", 1, 1, BIexpandFileName},
      {},
  };
  return Builtins;
}
