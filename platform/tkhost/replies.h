// All that the host says to the emulator. The emulator speaks bytes, so text crosses as ISO 8859-1, in which
// every byte is a character. A warning or an error is a block that begins with "w " and ends with a line that
// holds only a dot.
#pragma once

#include <tcl.h>

#include <string>
#include <string_view>

// Between the emulator's bytes and Tcl's own form of text.
std::string toTclText(std::string_view bytes);
std::string toBytes(std::string_view tclText);

// Replaces Tcl's `puts`: whatever channel is named, the text goes to the emulator at once.
int tkhostPuts(ClientData, Tcl_Interp* interp, int argc, const char** argv);

// Both report the interpreter's result.
void tkhostWarning(Tcl_Interp* interp);
void tkhostErrorBlock(Tcl_Interp* interp, std::string_view script);

// Writes a block to the standard error, which is the same pipe, and ends the host with status 1.
[[noreturn, gnu::format(printf, 1, 2)]] void tkhostFatal(const char* format, ...);
[[noreturn]] void loseConnection();
