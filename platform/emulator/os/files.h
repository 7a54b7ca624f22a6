// Files and directories. Any thread may call these, except `osTempName`. Failures follow os/errors.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum OpenFlag : unsigned {
  OpenReadOnly = 0,
  OpenWriteOnly = 0x0001,
  OpenReadWrite = 0x0002,
  OpenAppend = 0x0008,
  OpenCreate = 0x0100,
  OpenTruncate = 0x0200,
  OpenExclusive = 0x0400,
};

// Gives a descriptor of os/descriptors.h. `permissions` are the usual octal bits of a file that is created.
int osOpen(const char* path, unsigned flags, unsigned permissions = 0);

// Gives the new position.
enum class SeekOrigin { Start, Current, End };
int64_t osSeek(int fd, int64_t offset, SeekOrigin origin);

enum class FileType { Regular, Directory, CharacterDevice, BlockDevice, Fifo, Unknown };

struct FileStatus {
  FileType type;
  int64_t size;
  int64_t modificationTime;  // In seconds since 1970.
};

std::optional<FileStatus> osStat(const char* path);
inline bool osFileExists(const char* path) { return osStat(path).has_value(); }

// True only for the file itself, not for a symbolic link to one.
bool osIsPlainFile(const char* path);

int osUnlink(const char* path);
int osChangeDirectory(const char* path);
std::optional<std::string> osCurrentDirectory();

// Every entry, "." and ".." included, in the directory's own order.
std::optional<std::vector<std::string>> osListDirectory(const char* path);

// A path in the temporary directory at which nothing exists now, or nothing when all are taken. Others can
// guess it, so create the file with `OpenExclusive`.
std::optional<std::string> osTempName();
