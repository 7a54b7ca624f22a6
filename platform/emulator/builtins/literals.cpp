// The modules Literal, Atom and Name.
#include "builtins/args.h"

namespace {

// The string is built from the atom's print name, so the atom itself is left as it is.
BuiltinStatus BIatomToString(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(atom, args.atom(0, "atom"));
  return args.result(1, qx_makeString(qx_literalPrintName(atom)));
}

// The name belongs to the board that is current at the call. With no inputs, the result is
// argument 0.
BuiltinStatus BInameNew(TermWord* x, const int* locations) {
  return Args{x, locations}.result(0, qx_makeName(machine.currentBoard));
}

// Unlike BInameNew, this derives the name from the atom's print name and involves no board.
BuiltinStatus BInameNewUnique(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(atom, args.atom(0));
  return args.result(1, qx_uniqueNameFromString(qx_literalPrintName(atom)));
}

}  // namespace

const BuiltinDescriptor* mod_int_Literal() {
  // The empty entry closes the table, since the returned pointer carries no length.
  static constexpr BuiltinDescriptor Table[] = {{"is", 1, 1, BItypeTest<qx_isLiteral>}, {}};
  return Table;
}

const BuiltinDescriptor* mod_int_Atom() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isAtom>},
      {"toString", 1, 1, BIatomToString},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Name() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<qx_isName>},
      {"new", 0, 1, BInameNew},
      {"newUnique", 1, 1, BInameNewUnique},
      {},
  };
  return Table;
}
