// tkhost: draws the windows of a program. The emulator starts it on a pair of pipes and writes Tcl commands
// to it; what they print, and an error block for each script that fails, goes back. It ends with the
// emulator.
#include <tk.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/parent_watchdog.h"
#include "common/process.h"
#include "tkhost/command_reader.h"
#include "tkhost/replies.h"

namespace {

void setGlobal(Tcl_Interp* interp, const char* name, std::string_view bytes) {
  Tcl_SetVar(interp, name, toTclText(bytes).c_str(), TCL_GLOBAL_ONLY);
}

// The command line is that of a Tk shell, "?-file? ?script? ?option ...?". The script is only a name here.
// Gives the words that remain, the program's name first.
std::vector<const char*> setArgumentVariables(Tcl_Interp* interp, std::vector<const char*> words) {
  const auto next = [&] { return std::string_view(words.size() > 1 ? words[1] : "-"); };
  if (next().size() >= 2 && std::string_view("-file").starts_with(next())) words.erase(words.begin() + 1);
  std::string name = ownExecutablePath();
  if (!next().starts_with('-')) {
    name = next();
    words.erase(words.begin() + 1);
  }

  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (size_t i = 1; i < words.size(); ++i) {
    Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(toTclText(words[i]).c_str(), -1));
  }
  Tcl_SetVar2Ex(interp, "argv", nullptr, list, TCL_GLOBAL_ONLY);
  setGlobal(interp, "argc", std::to_string(words.size() - 1));
  setGlobal(interp, "argv0", name);
  return words;
}

// The host has no options of its own, so Tk's parser, which leaves the words it does not know, refuses only
// "-help", with its summary of the options. It cannot run before Tk_Init: it reaches Tcl through a table
// that Tk_Init fills. Tk_Init reads the options in `argv` too, but stops at "--".
void parseArguments(Tcl_Interp* interp, std::vector<const char*> words) {
  if (std::ranges::none_of(words, [](const char* word) { return std::string_view(word) == "-help"; })) return;
  static Tk_ArgvInfo noOptions[] = {{nullptr, TK_ARGV_END, nullptr, nullptr, nullptr}};
  int count = static_cast<int>(words.size());
  words.push_back(nullptr);
  Tcl_ResetResult(interp);
  if (Tk_ParseArgv(interp, nullptr, &count, words.data(), noOptions, TK_ARGV_NO_ABBREV) != TCL_OK) {
    tkhostFatal("%s\n", Tcl_GetStringResult(interp));
  }
}

void tkhostAppInit(Tcl_Interp* interp, const std::vector<const char*>& words) {
  if (!std::getenv("DISPLAY")) setGlobal(interp, "env(DISPLAY)", "localhost:0");
  setGlobal(interp, "tcl_interactive", "0");
  if (Tcl_Init(interp) != TCL_OK) tkhostFatal("Tcl_AppInit failed: %s\n", Tcl_GetStringResult(interp));
  const bool tkStarted = Tk_Init(interp) == TCL_OK;
  parseArguments(interp, words);
  if (!tkStarted) tkhostFatal("Tcl_AppInit failed: %s\n", Tcl_GetStringResult(interp));
  Tcl_ResetResult(interp);
  Tcl_CreateCommand(interp, "puts", tkhostPuts, nullptr, nullptr);
  if (Tcl_EvalEx(interp, "wm withdraw . ", -1, TCL_EVAL_GLOBAL) != TCL_OK) tkhostWarning(interp);
}

void tkhostParentWatchdog() {
  const std::optional<int> parent = namedParent();
  if (!parent) tkhostFatal("getenv failed");
  watchParent(*parent, [](const char* message) { tkhostFatal("%s", message); });
}

}  // namespace

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  std::signal(SIGPIPE, SIG_IGN);
  Tcl_FindExecutable(argv[0]);
  Tcl_SetPanicProc(tkhostFatal);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (!std::getenv("QXHOME")) tkhostFatal("QXHOME not set\n");

  tkhostAppInit(interp, setArgumentVariables(interp, {argv, argv + argc}));
  CommandReader reader(interp);
  tkhostParentWatchdog();
  Tk_MainLoop();
  Tcl_Exit(0);
}
