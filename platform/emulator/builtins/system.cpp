// The modules System, Application, Profile and ForeignPointer.
#include "builtins/args.h"
#include "gc/side_tables.h"
#include "machine/profile.h"
#include "machine/variable.h"
#include "os/descriptors.h"
#include "os/errors.h"
#include "os/status_word.h"
#include "support/diagnostics.h"
#include "terms/printer.h"

namespace {

enum class LineEnd { None, Newline };

bool writeAll(int descriptor, std::string_view text) {
  // Only a negative answer is a failure, so a count of zero for an empty text passes.
  return osWriteAll(descriptor, text.data(), text.size()) >= 0;
}

BuiltinStatus writeText(int descriptor, std::string_view text, LineEnd end) {
  // The newline is tried only once the text is out, so after a failure the last error belongs to
  // the first write that failed.
  if (writeAll(descriptor, text) && (end == LineEnd::None || writeAll(descriptor, "\n")))
    return StatusProceed;
  // The error text is fetched before anything else is written, since another write could replace
  // the last error.
  const TermWord reason = qx_makeString(osErrorText(osLastError()));
  // Without a standard output the exception could only be reported by another write that fails.
  return qx_printNewline() ? StatusProceed : raiseKernelError("writeFailed", reason);
}

template <LineEnd End>
BuiltinStatus BIprintValue(TermWord* x, const int* locations) {
  // The argument is printed as it stands: nothing here waits for an unbound variable.
  return writeText(StandardOutput, qx_termText(Args{x, locations}[0]), End);
}

// The text of a virtual string as QX_vsToC gives it: an atom is its print name, so nil and '#' are not empty.
Expected<std::string> textOf(const Args& args, int index) {
  const TermWord word = qx_deref(args[index]);
  return qx_isAtom(word) ? Expected<std::string>(qx_literalPrintName(word)) : args.virtualString(index);
}

template <int Descriptor, LineEnd End>
BuiltinStatus BIprintText(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(text, textOf(args, 0));
  // This comes after the text has been converted, so an argument that is refused leaves no mark,
  // but before the write, so a failing write does leave one.
  if (Descriptor == StandardError) qx_markErrorForEnvironment();
  return writeText(Descriptor, text, End);
}

BuiltinStatus BIgcDo(TermWord* /*x*/, const int* /*locations*/) {
  // This is only a request. The bit is set and the builtin yields; nothing is collected in here.
  statusWord.set(StatusBit::CollectGarbage);
  return StatusYield;
}

BuiltinStatus BIeq(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // Compares the two words directly and neither waits nor raises, so unbound arguments get an
  // answer too.
  return args.boolResult(2, args[0] == args[1]);
}

BuiltinStatus BInbSusps(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const TermWord word = qx_deref(args[0]);
  // Counts what is suspended on a variable. A word that is no variable object after dereferencing
  // gives 0 instead of an error.
  return args.intResult(1, qx_isVarObject(word) ? qx_varSuspCount(qx_varObject(word)) : 0);
}

// Has a text for every kind of term, so BIprintName neither waits nor raises a type error.
// References are tested first, which gives an unbound variable its own name.
const char* printNameOf(TermWord term) {
  if (qx_isRef(term)) return qx_getVarPrintName(term);
  if (qx_isLiteral(term)) return qx_literalPrintName(term);
  return qx_isProcedure(term) || isConstOf<ClassRecord>(term) ? qx_constPrintName(qx_constObject(term)) : "";
}

BuiltinStatus BIprintName(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return args.result(1, qx_atomFromString(printNameOf(args[0])));
}

BuiltinStatus BIonToplevel(TermWord* x, const int* locations) {
  return Args{x, locations}.boolResult(0, machine.onToplevel());
}

BuiltinStatus BIexit(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(status, args.intValue(0));
  machine.exit(status);
  return StatusProceed;
}

BuiltinStatus BIprofileReset(TermWord* /*x*/, const int* /*locations*/) {
  qx_profileReset();
  return StatusProceed;
}

BuiltinStatus BIprofileGetInfo(TermWord* x, const int* locations) {
  return Args{x, locations}.result(0, qx_profileStatsList());
}

BuiltinStatus BIprofileMode(TermWord* x, const int* locations) {
  // Whatever is not the name true switches profiling off, with no type check and no waiting.
  machine.profiling = Args{x, locations}[0] == names::true_;
  return StatusProceed;
}

BuiltinStatus BIforeignPointerToInt(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(foreign, args.constant<ForeignPointerConst>(0, "ForeignPointer"));
  // The address is converted as an unsigned number, so one with its top bit set becomes a large
  // positive integer, not a negative one.
  return args.result(1, qx_intFromUnsignedLong(reinterpret_cast<uintptr_t>(foreign->pointer)));
}

}  // namespace

const BuiltinDescriptor* mod_int_System() {
  // Args counts the outputs after the inputs, so "eq" with its 2 inputs answers at index 2 and
  // "onToplevel" with none at index 0. A change of these numbers has to be matched in the
  // function. The empty entry must stay last, since the table is returned as a bare pointer
  // without a length.
  static constexpr BuiltinDescriptor Table[] = {
      {"gcDo", 0, 0, BIgcDo},
      {"eq", 2, 1, BIeq},
      {"nbSusps", 1, 1, BInbSusps},
      {"printName", 1, 1, BIprintName},
      {"onToplevel", 0, 1, BIonToplevel},
      {"print", 1, 0, BIprintValue<LineEnd::None>},
      {"show", 1, 0, BIprintValue<LineEnd::Newline>},
      {"printInfo", 1, 0, BIprintText<StandardOutput, LineEnd::None>},
      {"showInfo", 1, 0, BIprintText<StandardOutput, LineEnd::Newline>},
      {"printError", 1, 0, BIprintText<StandardError, LineEnd::None>},
      {"showError", 1, 0, BIprintText<StandardError, LineEnd::Newline>},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_Application() {
  static constexpr BuiltinDescriptor Table[] = {{"exit", 1, 0, BIexit}, {}};
  return Table;
}

const BuiltinDescriptor* mod_int_Profile() {
  static constexpr BuiltinDescriptor Table[] = {
      {"reset", 0, 0, BIprofileReset},
      {"getInfo", 0, 1, BIprofileGetInfo},
      {"mode", 1, 0, BIprofileMode},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_ForeignPointer() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<isConstOf<ForeignPointerConst>>},
      {"toInt", 1, 1, BIforeignPointerToInt},
      {},
  };
  return Table;
}
