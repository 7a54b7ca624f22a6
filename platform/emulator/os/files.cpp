/*
 * Wraps the host's file and directory calls in the platform's flags, types and error numbers.
 * Calls that answer a negative number on failure go through `fileCall`, which repeats them after a
 * signal and records the error; those that answer null use `failWithErrno`. Only `osOpen` creates
 * an entry in the descriptor table, and `osSeek` looks one up.
 */
#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "os/errors.h"
#include "os/posix.h"

namespace {

// Unknown bits are dropped. For example 0x0301 gives O_WRONLY, O_CREAT and O_TRUNC, and 0 leaves
// O_RDONLY, which is 0 on the host too.
int hostOpenFlags(unsigned flags) {
  constexpr struct {
    OpenFlag platform;
    int host;
  } Translations[] = {{OpenWriteOnly, O_WRONLY}, {OpenReadWrite, O_RDWR}, {OpenAppend, O_APPEND},
                      {OpenCreate, O_CREAT},     {OpenTruncate, O_TRUNC}, {OpenExclusive, O_EXCL}};
  // Children must not inherit the file, and opening a terminal must not make it the controlling
  // one.
  int host = O_CLOEXEC | O_NOCTTY;
  for (const auto& row : Translations) {
    if (flags & row.platform) host |= row.host;
  }
  return host;
}

FileType fileTypeOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return FileType::Regular;
    case S_IFDIR: return FileType::Directory;
    case S_IFCHR: return FileType::CharacterDevice;
    case S_IFBLK: return FileType::BlockDevice;
    case S_IFIFO: return FileType::Fifo;
    default: return FileType::Unknown;
  }
}

template <typename Call>
std::optional<FileStatus> statusBy(Call call) {
  struct stat status {};
  if (fileCall([&] { return call(&status); }) < 0) return std::nullopt;
  return FileStatus{fileTypeOf(status.st_mode), status.st_size, status.st_mtime};
}

// Has to run before anything else can change `errno`.
std::nullopt_t failWithErrno() {
  failWith(fileErrorOf(errno));
  return std::nullopt;
}

}  // namespace

int osOpen(const char* path, unsigned flags, unsigned permissions) {
  // The host keeps the access mode in one small field, where both bits together do not mean read
  // and write.
  if ((flags & OpenWriteOnly) && (flags & OpenReadWrite)) return failWith(OsErrorInvalidArgument);
  return enterDescriptor(DescriptorKind::File,
                         fileCall([&] { return open(path, hostOpenFlags(flags), permissions); }));
}

int64_t osSeek(int fd, int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::Start     ? SEEK_SET
                     : origin == SeekOrigin::Current ? SEEK_CUR
                                                     : SEEK_END;
  // An unknown number has the native descriptor -1, so `lseek` itself fails and the error becomes
  // 9.
  return fileCall([&] { return lseek(findDescriptor(fd).native, offset, whence); });
}

std::optional<FileStatus> osStat(const char* path) {
  return statusBy([&](struct stat* status) { return stat(path, status); });
}

bool osIsPlainFile(const char* path) {
  struct stat status {};
  // A failed `lstat` simply counts as no and leaves the last error alone.
  return lstat(path, &status) == 0 && S_ISREG(status.st_mode);
}

int osUnlink(const char* path) {
  return fileCall([&] { return unlink(path); });
}

int osChangeDirectory(const char* path) {
  return fileCall([&] { return chdir(path); });
}

std::optional<std::string> osCurrentDirectory() {
  // With a null buffer the C library allocates one of the right size, which must go back through
  // `free`.
  const std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), std::free);
  if (!path) return failWithErrno();
  return path.get();
}

std::optional<std::vector<std::string>> osListDirectory(const char* path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(path), closedir);
  if (!directory) return failWithErrno();
  std::vector<std::string> names;
  for (;;) {
    // `readdir` answers null both at the end and on an error, and only `errno` tells them apart.
    // It is cleared on each round because adding a name may change it.
    errno = 0;
    const dirent* entry = readdir(directory.get());
    if (!entry) break;
    names.emplace_back(entry->d_name);
  }
  if (errno != 0) return failWithErrno();
  return names;
}

// The counter is shared and has no lock, so two threads could be given the same name.
std::optional<std::string> osTempName() {
  constexpr int LastCounter = 10000;
  static int counter = 0;
  const char* directory = std::getenv("TMPDIR");
  // With TMPDIR set to /tmp the first candidate is /tmp/qxtmp0.
  const std::string stem = std::string(directory && *directory ? directory : P_tmpdir) + "/qxtmp";
  for (int attempt = 0; attempt <= LastCounter; ++attempt) {
    std::string name = stem + std::to_string(counter);
    // It advances even when the name is free, so the next call starts with another name although
    // no file exists yet. It runs from 0 to 10000 and then returns to 1, as 10000 % 10000 + 1.
    counter = counter % LastCounter + 1;
    // A dangling symbolic link is in the way as much as a file.
    struct stat ignored {};
    if (lstat(name.c_str(), &ignored) < 0) return name;
  }
  failWith(fileErrorOf(EEXIST));
  return std::nullopt;
}
