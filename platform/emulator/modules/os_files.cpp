#include "builtins/packed_strings.h"
#include "modules/os_module.h"
#include "modules/os_support.h"
#include "os/errors.h"
#include "os/files.h"
#include "scheduler/io_handlers.h"

namespace {

constexpr Keyword<int> StandardDescriptors[] = {
    {"STDIN_FILENO", StandardInput}, {"STDOUT_FILENO", StandardOutput}, {"STDERR_FILENO", StandardError}};

constexpr Keyword<unsigned> OpenFlags[] = {{"O_RDONLY", OpenReadOnly},
                                           {"O_WRONLY", OpenWriteOnly},
                                           {"O_RDWR", OpenReadWrite},
                                           {"O_APPEND", OpenAppend},
                                           {"O_CREAT", OpenCreate},
                                           {"O_TRUNC", OpenTruncate},
                                           {"O_EXCL", OpenExclusive},
                                           {"O_TEXT", 0},
                                           {"O_BINARY", 0},
                                           {"O_NOCTTY", 0},
                                           {"O_NONBLOCK", 0},
                                           {"O_SYNC", 0}};

// The platform knows only an owner, who may always read.
constexpr unsigned OwnerMayRead = 0400;
constexpr Keyword<unsigned> OpenModes[] = {{"S_IRUSR", OwnerMayRead},
                                           {"S_IWUSR", 0200},
                                           {"S_IXUSR", 0100},
                                           {"S_IRGRP", 0},
                                           {"S_IWGRP", 0},
                                           {"S_IXGRP", 0},
                                           {"S_IROTH", 0},
                                           {"S_IWOTH", 0},
                                           {"S_IXOTH", 0}};

constexpr Keyword<SeekOrigin> SeekOrigins[] = {
    {"SEEK_SET", SeekOrigin::Start}, {"SEEK_CUR", SeekOrigin::Current}, {"SEEK_END", SeekOrigin::End}};

const char* nameOf(FileType type) {
  switch (type) {
    case FileType::Regular: return "reg";
    case FileType::Directory: return "dir";
    case FileType::CharacterDevice: return "chr";
    case FileType::BlockDevice: return "blk";
    case FileType::Fifo: return "fifo";
    case FileType::Unknown: break;
  }
  return "unknown";
}

BuiltinStatus awaitDescriptor(const Args& args, IoDirection direction) {
  QX_EXPECT(fd, toplevelDescriptor(args));
  return requireReady(fd, direction);
}

}  // namespace

BuiltinStatus BIosFileDesc(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(requireToplevel());
  QX_EXPECT(name, args.atom(0));
  QX_EXPECT(fd, keywordValue(name, StandardDescriptors, 0, "enum(STDIN_FILENO STDOUT_FILENO STDERR_FILENO)"));
  return args.intResult(1, fd);
}

BuiltinStatus BIosGetDir(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(path, toplevelText(args));
  const auto entries = osListDirectory(path.c_str());
  return entries ? args.result(1, makeStringList(*entries)) : raiseOsError("opendir");
}

BuiltinStatus BIosStat(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(path, toplevelText(args));
  const std::optional<FileStatus> status = osStat(path.c_str());
  if (!status) return raiseOsError("stat");
  return args.result(1, makeNamedRecord("stat", {{"type", qx_atomFromString(nameOf(status->type))},
                                                 {"size", qx_intFromLong(status->size)},
                                                 {"mtime", qx_intFromLong(status->modificationTime)}}));
}

BuiltinStatus BIosChDir(TermWord* x, const int* locations) {
  QX_EXPECT(path, toplevelText({x, locations}));
  return checkCall("chdir", osChangeDirectory(path.c_str()));
}

BuiltinStatus BIosGetCWD(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(requireToplevel());
  const std::optional<std::string> path = osCurrentDirectory();
  return path ? args.result(0, qx_atomFromString(*path)) : raiseOsError("getcwd");
}

BuiltinStatus BIosUnlink(TermWord* x, const int* locations) {
  QX_EXPECT(path, toplevelText({x, locations}));
  return checkCall("unlink", osUnlink(path.c_str()));
}

BuiltinStatus BIosTmpnam(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_TRY(requireToplevel());
  const std::optional<std::string> name = osTempName();
  return name ? args.result(0, qx_makeString(*name)) : raiseOsError("tmpnam", 0, "OS.tmpnam failed.");
}

BuiltinStatus BIosOpen(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(path, toplevelText(args));
  QX_EXPECT(flagList, atomList(args, 1));
  QX_EXPECT(modeList, atomList(args, 2));
  QX_EXPECT(flags, keywordBits(flagList, OpenFlags, 1, "enum openFlags"));
  QX_EXPECT(mode, keywordBits(modeList, OpenModes, 2, "enum openMode"));
  const int fd = osOpen(path.c_str(), flags, mode | OwnerMayRead);
  QX_TRY(checkCall("open", fd));
  return args.intResult(3, fd);
}

BuiltinStatus BIosClose(TermWord* x, const int* locations) {
  QX_EXPECT(fd, toplevelDescriptor({x, locations}));
  return checkCall("close", osClose(fd));
}

// OS.read(Fd Max ?Head Tail ?Count)
BuiltinStatus BIosRead(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(fd, toplevelDescriptor(args));
  QX_EXPECT(limit, readLimit(args, 1));
  const ReadBuffer buffer(limit);
  ptrdiff_t count;
  do {
    QX_TRY(requireReady(fd, IoDirection::Read));
  } while ((count = osRead(fd, buffer.data(), buffer.size())) < 0 && osWouldBlock());
  QX_TRY(checkCall("read", count));
  QX_TRY(unifyAtOnce(args[2], buffer.toString(count, args[3])));
  return unifyAtOnce(args[4], qx_intFromLong(count));
}

BuiltinStatus BIosWrite(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(fd, toplevelDescriptor(args));
  QX_EXPECT(data, args.value(1));
  QX_TRY(requireReady(fd, IoDirection::Write));
  QX_EXPECT(converted, vsToBuffer(data));
  const std::string_view text = converted.text;
  QX_EXPECT(count, writtenCount("write", osWrite(fd, text.data(), text.size())));
  TermWord rest = converted.rest;
  if (count < text.size()) {
    const TermWord unwritten = makeByteString(text.substr(count));
    rest = rest ? qx_makeHashPair(unwritten, rest) : unwritten;
  }
  return args.result(2, writeResult(count, converted, rest));
}

BuiltinStatus BIosLSeek(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(fd, toplevelDescriptor(args));
  QX_EXPECT(offset, args.integer(1));
  QX_EXPECT(whence, args.atom(2));
  QX_EXPECT(origin, keywordValue(whence, SeekOrigins, 2, "enum(SEEK_CUR SEEK_END)"));
  const int64_t position = osSeek(fd, qx_clampInt(offset, INT64_MIN, INT64_MAX), origin);
  QX_TRY(checkCall("lseek", position));
  return args.intResult(3, position);
}

BuiltinStatus BIosReadSelect(TermWord* x, const int* locations) {
  return awaitDescriptor({x, locations}, IoDirection::Read);
}

BuiltinStatus BIosWriteSelect(TermWord* x, const int* locations) {
  return awaitDescriptor({x, locations}, IoDirection::Write);
}

// A listening socket is readable when a connection is pending.
BuiltinStatus BIosAcceptSelect(TermWord* x, const int* locations) { return BIosReadSelect(x, locations); }

BuiltinStatus BIosDeSelect(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(fd, args.intValue(0));
  ioDeselect(fd);
  return StatusProceed;
}
