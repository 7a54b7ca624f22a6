// The native module that makes input buffers for the scanners that qxflex generates. Programs hold a buffer
// as a foreign pointer and hand it to a scanner, which owns it from then on.

#include <sys/stat.h>

#include <cstdlib>

#include "VeskBuffer.h"
#include "qx.h"

namespace {

// StatusProceed when the argument passes the test; otherwise it waits or raises the type error.
BuiltinStatus require(TermWord argument, int position, int (*test)(TermWord), const char* type) {
  if (QX_isVariable(argument)) return QX_suspendOnInternal(argument);
  return test(argument) ? StatusProceed : QX_typeError(position, type);
}

// Scanners resize and free what they are given, so it comes from malloc. Running out of memory ends the
// process, as it does in the emulator.
void* allocate(size_t size) {
  void* block = std::malloc(size);
  if (!block) {
    QX_error("VeskScanner: out of memory");
    std::exit(EXIT_FAILURE);
  }
  return block;
}

TermWord makeBuffer(FILE* file, unsigned size, const char* text, int length) {
  auto* characters = static_cast<char*>(allocate(size_t{size} + 2));
  memcpy(characters, text, length);
  characters[length] = characters[length + 1] = YY_END_OF_BUFFER_CHAR;
  auto* buffer = static_cast<yy_buffer_state*>(allocate(sizeof(yy_buffer_state)));
  *buffer = {.yy_input_file = file,
             .yy_ch_buf = characters,
             .yy_buf_pos = characters,
             .yy_buf_size = size,
             .yy_n_chars = length,
             .yy_is_our_buffer = true,
             .yy_is_interactive = false,
             .yy_at_bol = true,
             .yy_fill_buffer = file != nullptr,
             .yy_buffer_status = YY_BUFFER_NEW};
  return QX_makeForeignPointer(buffer);
}

// A directory can be opened, but not read.
FILE* openForReading(const char* path) {
  FILE* file = fopen(path, "rbe");
  struct stat status {};
  if (!file || fstat(fileno(file), &status) != 0 || !S_ISDIR(status.st_mode)) return file;
  fclose(file);
  return nullptr;
}

// These two answer 0 when there is nothing to read.

TermWord bufferForFile(const char* path, int length) {
  // A byte string may hold a zero, which would cut the path short and name another file.
  FILE* file = memchr(path, '\0', length) ? nullptr : openForReading(path);
  return file ? makeBuffer(file, YY_BUF_SIZE, "", 0) : 0;
}

TermWord bufferForText(const char* text, int length) { return makeBuffer(nullptr, length, text, length); }

template <TermWord (*BufferFor)(const char* text, int length)>
BuiltinStatus create(TermWord* x, const int* locations) {
  const TermWord source = *QX_argument(x, locations, 0);
  TermWord unbound = 0;
  if (!QX_isVirtualString(source, &unbound)) {
    return unbound ? QX_suspendOnInternal(unbound) : QX_typeError(0, "VirtualString");
  }
  int length = 0;
  const char* text = QX_virtualStringToC(source, &length);
  const TermWord buffer = BufferFor(text, length);
  if (!buffer) return QX_raiseErrorC("vesk", 2, QX_atom("fileNotFound"), source);
  *QX_argument(x, locations, 1) = buffer;
  return StatusProceed;
}

enum Access { Get, Set };

template <Access Direction, int yy_buffer_state::*Flag>
BuiltinStatus accessFlag(TermWord* x, const int* locations) {
  const TermWord pointer = *QX_argument(x, locations, 0);
  BuiltinStatus status = require(pointer, 0, QX_isForeignPointer, "ForeignPointer");
  if (status != StatusProceed) return status;
  int& flag = static_cast<yy_buffer_state*>(QX_getForeignPointer(pointer))->*Flag;
  TermWord& value = *QX_argument(x, locations, 1);
  if (Direction == Get) {
    value = QX_int(flag);
  } else if ((status = require(value, 1, QX_isInt, "Int")) == StatusProceed) {
    flag = QX_intToC(value);
  }
  return status;
}

// The scanner may have freed the buffer already.
BuiltinStatus closeBuffer(TermWord* /*x*/, const int* /*locations*/) { return StatusProceed; }

}  // namespace

const BuiltinDescriptor* qx_init_module(const char* /*name*/, int /*sited*/) {
  static const BuiltinDescriptor table[] = {
      {"createFromFile", 1, 1, create<bufferForFile>},
      {"createFromVirtualString", 1, 1, create<bufferForText>},
      {"setInteractive", 2, 0, accessFlag<Set, &yy_buffer_state::yy_is_interactive>},
      {"getInteractive", 1, 1, accessFlag<Get, &yy_buffer_state::yy_is_interactive>},
      {"setBOL", 2, 0, accessFlag<Set, &yy_buffer_state::yy_at_bol>},
      {"getBOL", 1, 1, accessFlag<Get, &yy_buffer_state::yy_at_bol>},
      {"close", 1, 0, closeBuffer},
      {},
  };
  return table;
}
