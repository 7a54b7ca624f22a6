// What the URL client talks to in tests: real servers, and a scripted one for misbehaviour.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "os/descriptors.h"
#include "os/sockets.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/temp_directory.h"

// See file_server.py. An ftp server needs a private network.
class FileServer {
 public:
  // Debian's own Python is the one that has Debian's modules.
  explicit FileServer(const std::string& scheme)
      : server_({"/usr/bin/python3", QX_SOURCE_DIR "/tests/emulator/modules/file_server.py", scheme,
                 files.path()}) {
    const std::string port = server_.readLine();
    url = scheme + "://localhost" + (scheme == "http" ? ":" + port : "") + "/";
  }

  TempDirectory files;
  std::string url;

 private:
  ChildProcess server_;
};

// Hands each connection to `serve`, on a thread of its own, and then closes it.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<void(int connection)> serve, uint16_t port = 0) {
    osAllowPortReuse(listener_.get());
    osBind(listener_.get(), {LoopbackHost, port});
    osListen(listener_.get(), 1);
    thread_ = std::thread([this, serve = std::move(serve)] {
      while (const OwnedDescriptor connection{osAccept(listener_.get())}) serve(connection.get());
    });
  }
  ~ScriptedServer() { stop(); }

  // Once this has returned, what `serve` recorded may be read.
  void stop() {
    osShutdown(listener_.get(), 2);
    if (thread_.joinable()) thread_.join();
  }

  std::string httpUrl() const {
    return "http://localhost:" + std::to_string(osLocalAddress(listener_.get())->port);
  }

  // What arrives up to and including `end`, or up to the end of the connection.
  static std::string hear(int connection, std::string_view end) {
    std::string heard;
    for (char byte; !heard.ends_with(end) && osRead(connection, &byte, 1) == 1;) heard += byte;
    return heard;
  }
  static void say(int connection, std::string_view text) { osWriteAll(connection, text.data(), text.size()); }

  static std::function<void(int)> answering(std::string answer) {
    return [answer = std::move(answer)](int connection) {
      hear(connection, "\r\n\r\n");
      say(connection, answer);
    };
  }

 private:
  OwnedDescriptor listener_{osSocket(SocketType::Stream)};
  std::thread thread_;
};
