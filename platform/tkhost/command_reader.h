// Runs the commands that arrive on the standard input, in order, from Tk's event loop.
//
// Text is collected until it ends with a complete command. What has been collected by the time the loop is
// idle runs as one script, so a burst of commands costs one evaluation, and an error drops the rest of its
// script. The input is not read during an evaluation: `update` or `vwait` would run later commands inside an
// earlier one.
#pragma once

#include <tcl.h>

#include <string>
#include <string_view>

class CommandReader {
 public:
  explicit CommandReader(Tcl_Interp* interp) : interp_(interp) { listen(); }
  CommandReader(const CommandReader&) = delete;
  CommandReader& operator=(const CommandReader&) = delete;

 private:
  void listen();
  void readInput();
  void collect(std::string_view bytes);
  void evaluate();

  Tcl_Interp* interp_;
  std::string incomplete_;
  std::string script_;  // While it is not empty, an evaluation is scheduled.
};
