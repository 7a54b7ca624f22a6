#include "tkhost/replies.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::string convert(decltype(Tcl_ExternalToUtfDString) direction, std::string_view text) {
  static const Tcl_Encoding Latin1 = Tcl_GetEncoding(nullptr, "iso8859-1");
  Tcl_DString converted;
  direction(Latin1, text.data(), static_cast<int>(text.size()), &converted);
  std::string result(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
  Tcl_DStringFree(&converted);
  return result;
}

bool reply(std::string_view tclText) {
  const std::string bytes = toBytes(tclText);
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

}  // namespace

std::string toTclText(std::string_view bytes) { return convert(Tcl_ExternalToUtfDString, bytes); }
std::string toBytes(std::string_view tclText) { return convert(Tcl_UtfToExternalDString, tclText); }

int tkhostPuts(ClientData, Tcl_Interp* interp, int argc, const char** argv) {
  const bool newline = argc < 2 || std::string_view(argv[1]) != "-nonewline";
  const int first = newline ? 1 : 2;
  // The string, or a channel and the string, or those two and the "nonewline" of old scripts.
  const int words = argc - first;
  if (words < 1 || words > 3) {
    Tcl_SetObjResult(interp,
                     Tcl_ObjPrintf("wrong # args: should be \"%s ?-nonewline? ?fileId? string\"", argv[0]));
    return TCL_ERROR;
  }
  if (!reply(std::string(argv[words == 1 ? first : first + 1]) + (newline ? "\n" : ""))) loseConnection();
  return TCL_OK;
}

void tkhostWarning(Tcl_Interp* interp) { reply(std::string("w ") + Tcl_GetStringResult(interp) + "\n.\n"); }

void tkhostErrorBlock(Tcl_Interp* interp, std::string_view script) {
  reply("w --- " + std::string(script) + "---  " + Tcl_GetStringResult(interp) + "\n---\n.\n");
}

void tkhostFatal(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "w Fatal Error in Wish: %s\n.\n", text);
  // Tcl may have panicked, or this may be the watchdog's thread: no clean-up can be trusted.
  std::_Exit(1);
}

void loseConnection() { tkhostFatal("Connection to engine lost"); }
