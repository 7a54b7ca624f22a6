// An X server that draws into memory, for as long as the object lives.
#pragma once

#include <csignal>
#include <string>

#include "tests/support/host/child_process.h"

class VirtualDisplay {
 public:
  // The server picks a free display, and names it once it takes connections.
  VirtualDisplay()
      : server_({"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24"}),
        name_(":" + server_.readLine()) {}

  // Asked to end, the server removes its socket; killed, it would leave it behind.
  ~VirtualDisplay() {
    server_.signal(SIGTERM);
    eventually([&] { return !isRunning(server_.pid()); });
  }

  // The value for DISPLAY.
  const std::string& name() const { return name_; }

 private:
  ChildProcess server_;
  std::string name_;
};
