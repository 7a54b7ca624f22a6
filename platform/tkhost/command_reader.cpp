#include "tkhost/command_reader.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "tkhost/replies.h"

namespace {

bool endsWithCompleteCommand(const std::string& text) {
  if (!text.ends_with('\n') && !text.ends_with(';')) return false;
  size_t backslashes = 0;
  for (size_t i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 0 && Tcl_CommandComplete(text.c_str());
}

}  // namespace

void CommandReader::listen() {
  const auto onReadable = [](ClientData self, int) { static_cast<CommandReader*>(self)->readInput(); };
  Tcl_CreateFileHandler(STDIN_FILENO, TCL_READABLE, onReadable, this);
}

void CommandReader::readInput() {
  char bytes[65536];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count <= 0) {
    if (script_.empty()) loseConnection();
    // The last commands still run. After them the reader listens again, and comes back here.
    Tcl_DeleteFileHandler(STDIN_FILENO);
    return;
  }
  // A command may be as long as memory allows, and a longer one ends the host.
  try {
    collect({bytes, static_cast<size_t>(count)});
  } catch (const std::bad_alloc&) {
    tkhostFatal("realloc of buffer failed");
  }
}

void CommandReader::collect(std::string_view bytes) {
  incomplete_ += toTclText(bytes);
  if (!endsWithCompleteCommand(incomplete_)) return;
  if (script_.empty())
    Tcl_DoWhenIdle([](ClientData self) { static_cast<CommandReader*>(self)->evaluate(); }, this);
  script_ += std::exchange(incomplete_, {});
}

void CommandReader::evaluate() {
  Tcl_DeleteFileHandler(STDIN_FILENO);
  const std::string script = std::exchange(script_, {});
  if (Tcl_EvalEx(interp_, script.data(), static_cast<int>(script.size()), TCL_EVAL_GLOBAL) != TCL_OK) {
    tkhostErrorBlock(interp_, script);
  }
  listen();
}
