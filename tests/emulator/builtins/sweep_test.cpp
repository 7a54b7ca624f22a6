// No builtin crashes, hangs or reports an internal error, whatever it is given. Every registered builtin is
// called with seeded junk, in a process of its own, with and without self, at the top level and in spaces.
// The sanitizers make the most of it. QX_SWEEP_SEED chooses other junk.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <random>
#include <set>

#include "builtins/registry.h"
#include "constraints/fd_variable.h"
#include "constraints/fs_variable.h"
#include "machine/future.h"
#include "support/diagnostics.h"
#include "terms/list.h"
#include "terms/printer.h"
#include "terms/set_value_ops.h"
#include "tests/emulator/builtins/builtin_test.h"

namespace {

// Whole modules and single builtins.
const std::set<std::string> LeftOut = {
    // They act outside the process.
    "OS", "Tk", "URL", "PID", "DPMisc", "Fault", "VirtualSite", "Application.exit", "Parser.file",
    "Pickle.save", "Pickle.saveCompressed", "Pickle.saveWithHeader", "Pickle.load", "Pickle.loadWithHeader",
    // For a determined set it lists all other integers of the universe.
    "FSP.monitorOut",
    // They enumerate the values of their arguments, and a free one gets every value of the universe.
    "FDP.plusD", "FDP.minusD", "FDP.timesD", "FDP.divD", "FDP.modD"};

// These use as much memory or time as an integer says, and a full heap ends the process. They get no large
// integers.
const std::set<std::string> SizedByAnArgument = {
    "Array.new",
    "Browser.getTermSize",
    "CompilerSupport.allocateCodeBlock",
    "Tuple.make",
    "BitArray.new",
    "BitString.make",
    "Value.toVirtualString",
};

constexpr const char* Integers[] = {"0", "1", "2", "3", "~1", "7", "97", "255", "256", "1000"};
constexpr const char* LargeIntegers[] = {"134217726",
                                         "134217727",
                                         "~134217727",
                                         "134217728",
                                         "2147483647",
                                         "~2147483649",
                                         "1267650600228229401496703205376"};
constexpr const char* Others[] = {
    "a",     "nil",         "'#'",        "'|'",       "''",          "'=:'",     "'=<:'",   "'>:'",
    "true",  "false",       "unit",       "count",     "high",        "0.0",      "~1.5",    "1.0e300",
    "NaN",   "\"12\"",      "\"1.5\"",    "1#5",       "[1#3 7]",     "compl(2)", "_",       "Shared",
    "Cell",  "Array",       "Dictionary", "Port",      "Lock",        "Chunk",    "Pointer", "Bytes",
    "Bits",  "BitArray",    "Class",      "Object",    "Name",        "Add",      "Nullary", "Unary",
    "Space", "FailedSpace", "Blocked",    "Dead",      "Future",      "Lazy",     "Digit",   "Flag",
    "Set",   "SetValue",    "Cycle",      "HashCycle", "RecordCycle", "Long",     "Deep",
};

constexpr int Rounds = 3;
constexpr int CallsPerRound = 100;
constexpr rlim_t SecondsPerBuiltin = 20;

class Sweep : public BuiltinTest, public testing::WithParamInterface<const char*> {
 protected:
  // In the child process.
  [[noreturn]] void exercise(BuiltinConst* builtin, const std::string& name);

  // What the child was doing when it died.
  static constexpr size_t NoteSize = 4096;
  static inline char* const note =
      static_cast<char*>(mmap(nullptr, NoteSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));

 private:
  void defineEntities();
  void callWithJunk(BuiltinConst* builtin, std::vector<std::string>& inputs);
  std::string junk(int depth);
  std::string compound(int depth);

  template <size_t Size>
  const char* oneOf(const char* const (&choices)[Size]) {
    return choices[random_() % Size];
  }

  std::mt19937 random_;
  bool mayBeLarge_ = true;
};

void Sweep::defineEntities() {
  for (const char* name : {"Shared", "Digit", "Flag", "Set", "RecordCycle", "Blocked", "Dead"}) {
    define(name, qx_makeVariable());
  }
  tellFd(term("Digit"), FiniteDomain(0, 9));
  tellBool(term("Flag"));
  tellFSet(term("Set"));
  define("SetValue", setValueOps.fromTerm(term("[1 3#5]")));
  bind("RecordCycle", "f(1 a:[RecordCycle])");
  define("Nullary", procedure(0, "return"));
  define("Unary", procedure(1, "return"));
  define("Failing", procedure(1, "failure"));
  define("Lazy", qx_makeFuture(machine.rootBoard, term("Unary")));
  define("Name", qx_makeName(machine.rootBoard));
  define("Long", qx_makeIntList(300));
  TermWord deep = atoms::nil;
  for (int depth = 0; depth < 30'000; ++depth) deep = qx_makeHashPair(deep, atoms::dot);
  define("Deep", deep);

  const std::string body = "callBI Thread.this x0; putConstant ";
  run(body + "Dead x1; unify x0 x1");
  run(body + "Blocked x1; unify x0 x1; putConstant Shared x0; callBI Value.wait x0");
  const char* const made[][3] = {{"Space", "Space.new", "Unary"},
                                 {"FailedSpace", "Space.new", "Failing"},
                                 {"Bits", "BitString.make", "9 [1 8]"},
                                 {"BitArray", "BitArray.new", "~3 40"}};
  for (const auto& [name, builtin, inputs] : made) {
    call(builtin, inputs);
    define(name, term("Out"));
  }
}

// The elements are often all of one sort, since that is what gets past the checks of a list or a vector.
std::string Sweep::compound(int depth) {
  constexpr const char* Variables[] = {"Digit", "Flag", "_", "1", "3"};
  const int sort = random_() % 5;
  std::string elements;
  for (int count = 1 + random_() % 4; count > 0; --count) {
    elements += sort == 0   ? oneOf(Integers)
                : sort == 1 ? oneOf(Variables)
                : sort == 2 ? oneOf(Integers) + ("#(" + junk(depth) + ")")
                            : junk(depth);
    elements += ' ';
  }
  switch (random_() % 7) {
    case 0: return "f(" + elements + ")";
    case 1: return "'#'(" + elements + ")";
    case 2: return "f(a:" + junk(depth) + " b:" + junk(depth) + ")";
    case 3: return "(" + junk(depth) + ")|(" + junk(depth) + ")";
    default: return "[" + elements + "]";
  }
}

std::string Sweep::junk(int depth) {
  const int choice = random_() % 10;
  if (choice < 2) return oneOf(Integers);
  if (choice < 3 && mayBeLarge_) return oneOf(LargeIntegers);
  return choice < 5 && depth > 0 ? compound(depth - 1) : oneOf(Others);
}

// By the last type error, counted from 1.
size_t blamedPosition;

BuiltinStatus noteBlame(TermWord* x, const int* /*locations*/) {
  const TermWord error = qx_recordField(x[0], qx_makeSmallInt(1));
  const TermWord position = error ? qx_recordField(error, qx_makeSmallInt(5)) : 0;
  if (position && qx_isSmallInt(position)) blamedPosition = qx_smallIntValue(position);
  return StatusProceed;
}

// Afterwards one input is replaced, the one that a type error has blamed if there is one. So the calls find
// their way through the checks into the builtin's body.
void Sweep::callWithJunk(BuiltinConst* builtin, std::vector<std::string>& inputs) {
  std::string list;
  for (const std::string& input : inputs) list += input + " ";
  for (int output = 0; output < builtin->outArity; ++output) list += "_ ";
  const bool hasSelf = random_() % 2;
  const bool isInSpace = random_() % 4 == 0;
  std::snprintf(note, NoteSize, "%s%s%s", list.c_str(), hasSelf ? ", with self" : "",
                isInSpace ? ", in a space" : "");
  std::string code = callCode("Procedure.apply", "Swept [" + list + "]");
  if (hasSelf) code = asMethodOf("Object", code);
  if (isInSpace) {
    define("Script", procedure(1, code + "return"));
    code = callCode("Space.new", "Script");
  }
  run(code);
  const size_t blamed = std::exchange(blamedPosition, 0);
  if (inputs.empty()) return;
  inputs[blamed >= 1 && blamed <= inputs.size() ? blamed - 1 : random_() % inputs.size()] = junk(2);
}

void Sweep::exercise(BuiltinConst* builtin, const std::string& name) {
  const rlimit limit{SecondsPerBuiltin, SecondsPerBuiltin};
  setrlimit(RLIMIT_CPU, &limit);
  dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
  diagnosticHooks.interrupt = std::abort;
  machine.exceptionHandler = BuiltinConst::make("noteBlame", 1, 0, noteBlame, true)->term();
  const char* seed = std::getenv("QX_SWEEP_SEED");
  const std::string seedText = name + (seed ? seed : "");
  std::seed_seq seeds(seedText.begin(), seedText.end());
  random_.seed(seeds);
  mayBeLarge_ = !SizedByAnArgument.contains(name);
  define("Swept", builtin->term());
  std::vector<std::string> inputs(builtin->inArity);
  for (int round = 0; round < Rounds; ++round) {
    defineEntities();
    for (std::string& input : inputs) input = junk(2);
    for (int count = 0; count < CallsPerRound; ++count) callWithJunk(builtin, inputs);
    std::snprintf(note, NoteSize, "the end of round %d", round);
    bind("Shared", junk(1));
    collect();
  }
  _exit(0);
}

TEST_P(Sweep, NoBuiltinCrashes) {
  const std::string module = GetParam();
  const RecordView record(qx_deref(moduleByName(qx_atomFromString(module))));
  for (const TermWord feature : record.arity().features()) {
    const std::string name = module + "." + qx_literalPrintName(feature);
    if (LeftOut.contains(module) || LeftOut.contains(name)) continue;
    EXPECT_EXIT(exercise(qx_as<BuiltinConst>(qx_deref(record.find(feature))), name),
                testing::ExitedWithCode(0), "")
        << name << " of " << note;
  }
}

constexpr const char* Modules[] = {
#define QX_BASE_MODULE(name) #name,
#define QX_SYSTEM_MODULE QX_BASE_MODULE
#include "app/modules.def"
};

INSTANTIATE_TEST_SUITE_P(, Sweep, testing::ValuesIn(Modules), [](const auto& info) { return info.param; });

}  // namespace
