// Reports of conditions that the language cannot see: broken invariants, failed system calls and
// exhausted resources. None of the printers fails visibly, and all of them return.
#pragma once

// Prints the internal-error banner and the message, then interrupts the process.
extern "C" [[gnu::format(printf, 1, 2), gnu::cold]] void QX_error(const char* format, ...);
extern "C" [[gnu::format(printf, 1, 2), gnu::cold]] void QX_warning(const char* format, ...);

// The start of an internal error, for a fault that cannot wait: the banner and the message, written at once
// with calls that are safe in a signal handler.
void qx_reportFault(const char* message);

// An internal error that carries the description of `errno`.
void qx_reportUnixError(const char* text);

// Under the interactive environment, writes the byte that tells error output from program output.
void qx_markErrorForEnvironment();

// These write to the standard output.
[[gnu::format(printf, 1, 2)]] void qx_printMessage(const char* format, ...);
bool qx_printNewline();  // True when the write failed.
void qx_printDashLine();
void qx_printStarLine();

// Does nothing: a place for a debugger to stop.
void internalErrorHook();

// The default handler of the interrupt that follows an internal error.
void errorHandlerBanner();

// How a diagnostic reaches the layers that stand on this one. Start-up fills it.
struct DiagnosticHooks {
  void (*interrupt)() = nullptr;
  void (*exit)(int status) = nullptr;
};
inline DiagnosticHooks diagnosticHooks;

// Ends the process through the machine's exit, or directly while there is no machine.
[[noreturn]] void qx_fatalExit();
