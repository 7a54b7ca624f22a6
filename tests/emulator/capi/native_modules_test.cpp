// Real shared libraries, loaded by OBTAIN_NATIVE and called from bytecode.

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include "include/qx.h"
#include "support/config.h"
#include "terms/record.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"
#include "tests/support/machine/machine_test.h"
#include "tests/tools/qxflex/word_scanner.h"

namespace {

using testing::ElementsAre;
using testing::StartsWith;

// Nothing is escaped, so the text must hold no single quote or backslash of its own.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

class NativeModules : public MachineTest {
 protected:
  // Calls a procedure with the inputs and, if it takes one more argument, shows that and names it Out.
  std::string apply(TermWord procedure, std::string_view inputs) {
    // Both names are defined anew at each call. A test that needs an output after the next call
    // must first give it another name, as is done below with Box and Buffer.
    define("Callee", procedure);
    define("Out", QX_newVariable());
    std::string code;
    int count = 0;
    for (const std::string_view input : splitWords(inputs)) {
      code += "putConstant " + std::string(input) + " x" + std::to_string(count++) + "\n";
    }
    const int arity = qx_procArity(qx_constObject(procedure));
    // Out goes in the register after the last input even if the procedure takes no further
    // argument; the call then passes a smaller arity and ignores it. For `half X`, x0 is X, x1 is
    // Out and the arity 2 exceeds the count 1, so Out is shown. For `setBOL Buffer 1` both counts
    // are 2 and the result is `ok`. The callee sits in x9, so at most eight inputs fit below Out.
    code += "putConstant Out x" + std::to_string(count) + "; putConstant Callee x9; call x9 " +
            std::to_string(arity);
    return evaluate(code + (arity > count ? "; putConstant Out x0" : "; putConstant ok x0"));
  }

  std::string obtain(const std::string& inputs) {
    const std::string shown = apply(builtinCache.obtainNative, inputs);
    // Module is the output itself, so after a suspended call it still gets its value once the call
    // completes.
    define("Module", term("Out"));
    return shown;
  }

  std::string load(const std::string& path) { return obtain("false " + quoted(path)); }

  std::string callModule(const char* name, std::string_view inputs = "") {
    // A module with this feature must have been obtained before. The field is dereferenced because
    // apply reads the arity straight from the procedure object.
    return apply(qx_deref(qx_recordField(term("Module"), qx_atomFromString(name))), inputs);
  }

  // As a user would: against the installed headers alone.
  std::string compile(const std::string& source) {
    // A new number for each build keeps it from overwriting an earlier library that may still be
    // loaded.
    const std::string library = directory / (std::to_string(++libraries) + ".so");
    // The source goes in through standard input, hence `-xc -`. With -Werror, even a warning
    // caused by the header fails the test.
    const ProgramResult result = runProgram({C_COMPILER, "-Wall", "-Werror", "-shared", "-fPIC", "-I",
                                             QX_HOME "/include", "-xc", "-", "-o", library},
                                            source);
    // ASSERT_EQ would not compile here, since it returns without a value; a failed build therefore
    // shows up again when the library is loaded.
    EXPECT_EQ(result.status, 0) << result.errors;
    return library;
  }

  TempDirectory directory;
  int libraries = 0;
};

TEST_F(NativeModules, TheExampleBuildsAndRuns) {
  EXPECT_EQ(load(compile(readFile(QX_SOURCE_DIR "/examples/native/words.c"))),
            "'export'(split:<P/2 Words.split>)");
  // The pieces join to `to be or`, so the split has to work on the whole text and not on each
  // piece.
  EXPECT_EQ(callModule("split", "\"to be\"#' or'"), "[to be 'or']");
}

TEST_F(NativeModules, EveryPointerIsLinkedToItsFunctionUnlessTheVersionDiffers) {
  // The dynamic linker keeps one copy of a library per process, so the pointers read through this
  // handle are the same ones that the emulator fills at the load below.
  void* library = dlopen(SCANNER_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(library);
  // dlsym gives the address of the pointer variable, and one dereference gives what it points to.
  const auto pointer = [&](const char* name) { return *static_cast<void**>(dlsym(library, name)); };
  const auto link = reinterpret_cast<int (*)(const char*, const void*)>(dlsym(library, "QX_linkFF"));

  // Modules that are built already know the slots only by number.
  char places[153];
  void* numbered[std::size(places)];
  for (size_t slot = 0; slot < std::size(places); ++slot) numbered[slot] = places + slot;
  ASSERT_EQ(link("1.0.1", numbered), 1);
  testing::internal::CaptureStderr();
  // The table is null, so the version has to be compared before any slot is read.
  EXPECT_EQ(link("1.0.2", nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "*** version mismatch in 'QX_linkFF' (1.0.1 != 1.0.2) recompilation needed\n");
  // The samples include the first slot, 0, and the last, 152. A slot put in or taken out between
  // them shifts the later ones and fails here.
  for (const auto& [name, slot] : {std::pair{"QX_main", 0},
                                   {"QX_atom", 43},
                                   {"QX_unify", 95},
                                   {"QX_warning", 111},
                                   {"QX_error", 112},
                                   {"qx_registerExtension", 152}}) {
    EXPECT_EQ(pointer(name), places + slot) << name;
  }

  // Loading links the library again, this time with the real functions, which replace the numbered
  // addresses.
  load(SCANNER_MODULE);
// Each entry of the included list expands to one check, so a new slot is covered without a change
// here.
#define QX_SLOT(slot, result, name, parameters) \
  EXPECT_EQ(pointer(#name), reinterpret_cast<void*>(name)) << #name;
#include "include/qx_slots.def"
#undef QX_SLOT
}

TEST_F(NativeModules, BuiltinsWaitAndRaise) {
  load(PROBE_MODULE);
  EXPECT_EQ(callModule("half", "X"), "suspended");
  // The suspended call runs again once X is bound, and its result then appears as the outcome.
  bind("X", "42");
  EXPECT_EQ(outcome(), "21");
  EXPECT_EQ(callModule("half", "7"), "error(probe(odd 7))");
  // The dots match parentheses, which would be special in the regex. Index 0 given to QX_typeError
  // is reported as position 1.
  EXPECT_THAT(callModule("half", "a"), testing::MatchesRegex("error.kernel.type half .a.*'Int' 1 nil.."));
}

TEST_F(NativeModules, AProtectedExtensionKeepsItsTermAcrossCollections) {
  collectBetweenSlices();
  load(PROBE_MODULE);
  callModule("keep", "f(X 4294967296 \"ab\")");
  collect();
  // X is bound after the collection, so 1.5 appears in the box only if its content still refers to
  // the same variable.
  bind("X", "1.5");
  EXPECT_EQ(callModule("fetch"), "<Box f(1.5 4294967296 [97 98])>");
  // The next call redefines Out, so the box needs a name of its own.
  define("Box", term("Out"));
  EXPECT_EQ(call("Value..", "Box content"), "f(1.5 4294967296 [97 98])");
  EXPECT_EQ(call("Value..", "Box isLocal"), "true");

  // The script asks the box for isLocal inside a new space and unifies the answer with the root
  // variable in x0. The box was made outside that space, so merging must give false, whereas the
  // direct question above gave true.
  define("Script",
         procedure(
             1, "putConstant Box x1; putConstant isLocal x2; callBI Value.. x1 x2 x1; unify x0 x1; return"));
  call("Space.new", "Script");
  EXPECT_EQ(call("Space.merge", "Out"), "false");
}

TEST_F(NativeModules, FunctionsRunInThreadsAndOnDescriptors) {
  collectBetweenSlices();
  load(PROBE_MODULE);
  define("Port", QX_newPort(term("Stream")));
  callModule("relay", "Port X");
  // The open tail shows that the second message is still waiting for X.
  EXPECT_THAT(show("Stream"), StartsWith("now|_"));
  bind("X", "later");
  EXPECT_THAT(show("Stream"), StartsWith("now|later|_"));

  // A descriptor that the emulator knows nothing of, like a module's own.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The pipe is empty at first: its write end is ready at once, while its read end must wait for a
  // byte.
  QX_readSelect(ends[0], term("Readable"), QX_true());
  QX_writeSelect(ends[1], term("Writable"), QX_true());
  EXPECT_EQ(callModule("nextByte", std::to_string(ends[0])), "_");
  EXPECT_TRUE(runUntil([&] { return show("Readable#Writable") == "_#true"; }));
  // One byte serves both waiters on the read end: Readable just reports that there is input, and
  // takeByte reads the byte and binds Out to 65, the code of A.
  ASSERT_EQ(write(ends[1], "A", 1), 1);
  EXPECT_TRUE(runUntil([&] { return show("Readable#Out") == "true#65"; }));
  for (const int end : ends) close(end);
}

TEST_F(NativeModules, InternalModulesAreBuiltInOrLieBesideTheEmulator) {
  config.emulatorDirectory = directory.path().c_str();
  // The name is a virtual string with an open tail, so the call must wait until `Prop` and `erty`
  // make up the whole name.
  EXPECT_EQ(obtain("true 'Prop'#Rest"), "suspended");
  bind("Rest", "\"erty\"");
  EXPECT_THAT(outcome(), StartsWith("'export'(condGet:<P/3 Property.condGet>"));

  // One library under three file names. The name picks the function to look up: mod_int_Probe
  // gives a table, mod_int_Empty gives null and so an empty export, and there is none for Other.
  for (const char* name : {"Probe.so", "Empty.so", "Other.so"})
    ASSERT_EQ(symlink(PROBE_MODULE, (directory / name).c_str()), 0);
  EXPECT_THAT(obtain("true 'Probe'"), StartsWith("'export'(fetch:<P/1 Probe.fetch>"));
  EXPECT_EQ(obtain("true 'Empty'"), "'export'");
  EXPECT_EQ(obtain("true 'Ot'#her"), "error(foreign(cannotFindQxInitModule 'Ot'#her))");
  EXPECT_EQ(obtain("true 'None'"), "system(foreign(dlOpen " + quoted(directory / "None.so") + "))");
  // An unbound flag neither suspends the call nor counts as true: the name is taken as a library
  // path, although Property is built in.
  EXPECT_EQ(obtain("_ 'Property'"), "system(foreign(dlOpen 'Property'))");
}

TEST_F(NativeModules, LoadErrorsTellWhatIsWrongWithTheFile) {
  // Checks the part that these errors share, with the path in it, and returns what follows,
  // including the closing parentheses.
  const auto reasonFor = [&](const std::string& path) {
    const std::string shown = load(path);
    const std::string start = "error(foreign(dlOpen " + quoted(path) + " ";
    EXPECT_THAT(shown, StartsWith(start));
    return shown.substr(start.size());
  };
  EXPECT_THAT(reasonFor(directory.write("text.so", "no library")), testing::HasSubstr("text.so"));
  EXPECT_EQ(reasonFor(compile("int nothing;")), "'QX_linkFF not found, maybe not exported from DLL?'))");
  EXPECT_EQ(reasonFor(compile("int QX_linkFF() { return 0; }")),
            "'call of \\'QX_linkFF\\' failed, maybe recompilation needed?'))");
  // The header alone supplies QX_linkFF, so linking succeeds and the load fails one step later,
  // for want of an init function.
  const std::string bare = compile("#include <qx.h>");
  EXPECT_EQ(load(bare), "error(foreign(cannotFindQxInitModule " + quoted(bare) + "))");

  define("Zero", QX_mkByteString("", 1));
  // The second name begins with the path of a library that does load, so the refusal must come
  // from what follows it.
  for (const char* name : {"f(x)", "'" PROBE_MODULE "'#Zero#x"}) {
    EXPECT_THAT(obtain(std::string("false ") + name), testing::EndsWith(" 'VirtualString' 2 nil))"));
  }
}

class VeskScanner : public NativeModules {
 protected:
  VeskScanner() { load(SCANNER_MODULE); }

  std::vector<std::string> scan(TermWord pointer) {
    auto* buffer = static_cast<yy_buffer_state*>(QX_getForeignPointer(pointer));
    // The file is noted before scanning, so that the buffer need not be read again once scanWords
    // has had it.
    FILE* file = buffer->yy_input_file;
    std::vector<std::string> words = scanWords(buffer);
    if (file) fclose(file);
    return words;
  }

  std::vector<std::string> scan(const char* builtin, const std::string& source) {
    EXPECT_THAT(callModule(builtin, source), StartsWith("<ForeignPointer"));
    return scan(term("Out"));
  }
};

TEST_F(VeskScanner, BuffersFeedAGeneratedScanner) {
  EXPECT_THAT(scan("createFromVirtualString", "nil"), ElementsAre());
  // The pieces join to `a ~12.5`, a newline and `z`. A caret marks a word found at the beginning
  // of a line.
  EXPECT_THAT(scan("createFromVirtualString", "\"a \"#(~1#2.5)#[10]#z"), ElementsAre("^a", "~12.5", "^z"));

  // Longer than flex's default buffer of 16384 characters, so the token must not be split or cut.
  const std::string token(20'000, 'x');
  define("Long", QX_string((token + " y").c_str()));
  EXPECT_THAT(scan("createFromVirtualString", "Long"), ElementsAre("^" + token, "y"));

  std::string text;
  std::vector<std::string> words;
  // The text comes to 48890 bytes, about three times flex's default buffer, so the scanner must
  // refill while reading the file.
  for (int line = 0; line < 5000; ++line) {
    text += "line " + std::to_string(line) + "\n";
    words.insert(words.end(), {"^line", std::to_string(line)});
  }
  EXPECT_EQ(scan("createFromFile", quoted(directory.write("input", text))), words);
}

TEST_F(VeskScanner, FlagsAreTheScannersOwn) {
  EXPECT_EQ(callModule("createFromVirtualString", "97|Rest"), "suspended");
  define("Buffer", term("Out"));
  bind("Rest", "nil");
  // Two answers in one string: the beginning-of-line flag is 1 and the interactive flag 0.
  EXPECT_EQ(callModule("getBOL", "Buffer") + callModule("getInteractive", "Buffer"), "10");
  EXPECT_EQ(callModule("setInteractive", "Buffer 7"), "ok");
  EXPECT_EQ(callModule("setBOL", "Buffer Flag"), "suspended");
  bind("Flag", "0");
  // The 7 comes back as it was set, not reduced to 1.
  EXPECT_EQ(callModule("getBOL", "Buffer") + callModule("getInteractive", "Buffer"), "07");
  EXPECT_THAT(callModule("setBOL", "Buffer 1.0"), testing::EndsWith(" 'Int' 2 nil))"));
  EXPECT_EQ(callModule("close", "Buffer"), "ok");
  // The text can still be scanned after close, and the word has no caret because the
  // beginning-of-line flag was set to 0.
  EXPECT_THAT(scan(term("Buffer")), ElementsAre("a"));
}

TEST_F(VeskScanner, RefusesWhatItCannotRead) {
  EXPECT_EQ(callModule("createFromFile", "no#such"), "error(vesk(fileNotFound no#such))");
  // On Linux a directory can be opened for reading and fails only at the first read, so a
  // successful open is not enough.
  EXPECT_EQ(callModule("createFromFile", "'/'"), "error(vesk(fileNotFound '/'))");
  define("Zero", QX_mkByteString("", 1));
  EXPECT_THAT(callModule("createFromFile", "'" SCANNER_MODULE "'#Zero"),
              StartsWith("error(vesk(fileNotFound"));
  EXPECT_THAT(callModule("createFromFile", "f(x)"), testing::EndsWith(" 'VirtualString' 1 nil))"));
  EXPECT_THAT(callModule("setBOL", "a 1"), testing::EndsWith(" 'ForeignPointer' 1 nil))"));
}

}  // namespace
