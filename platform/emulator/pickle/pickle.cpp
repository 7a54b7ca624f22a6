/*
 * Turns values into pickles, a version text followed by the marshaled term, and back again.
 * savePickle and loadPickle do the work that files and memory blocks share; the functions around
 * them add the header, checksum and compression of a file, or the allocation of a datum. Results
 * travel as a BuiltinStatus, so a save can also suspend, and a later step runs only if the earlier
 * one proceeded.
 */
#include "pickle/pickle.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/args.h"
#include "include/qx.h"
#include "machine/unify.h"
#include "machine/variable.h"
#include "os/errors.h"
#include "pickle/marshaler.h"
#include "pickle/pickle_error.h"
#include "pickle/pickle_file.h"
#include "pickle/pickle_stream.h"
#include "pickle/unmarshaler.h"
#include "terms/printer.h"

namespace {

constexpr int BestCompression = 9;
constexpr char MemoryFileName[] = "filename unknown";

// True for an empty list as well, so the caller tests for nil first.
bool areAllFutures(TermWord resources) {
  for (const TermWord resource : ListElements(resources)) {
    if (!qx_isRef(resource) || qx_varStatus(qx_deref(resource)) != VarStatus::Future) return false;
  }
  return true;
}

// Writes the body, and answers StatusProceed only if the whole value is in it.
BuiltinStatus savePickle(PickleStream& body, TermWord value, const char* fileName) {
  writeString(CurrentPickleVersionText, body);
  writeRootTerm(value, body);
  body.endWrite();

  // Stands before the test for nogoods: a value whose resources are all futures suspends even if
  // it holds nogoods too. A single resource of another sort is enough to go on to the errors
  // below.
  if (body.resources != atoms::nil && areAllFutures(body.resources)) {
    for (const TermWord future : ListElements(body.resources)) qx_suspendOn(future);
    return StatusSuspend;
  }
  if (body.nogoods != atoms::nil) {
    return raisePickleError("save:nogoods", "Non-exportables found during save",
                            {{"Resources", body.nogoods}, {"Contained in", value}});
  }
  if (body.resources != atoms::nil) {
    return raisePickleError("save:resources", "Resources found during save",
                            {{"Resources", body.resources}, {"Filename", fileName}});
  }
  return StatusProceed;
}

BuiltinStatus raiseWriteError(const char* path, const char* reason) {
  return raisePickleError("save:write", "Write failed during save", {{"File", path}, {"Error", reason}});
}

BuiltinStatus raiseLoadError(const char* key, const char* message, const char* fileName) {
  return raisePickleError(key, message, {{"File", fileName}});
}

BuiltinStatus raiseEmpty(const char* fileName) {
  return raiseLoadError("bytesource:empty", "Magic header not found (not a pickle?)", fileName);
}

// Whatever follows the value is ignored.
BuiltinStatus loadPickle(MarshalStream& body, const char* fileName, TermWord& value) {
  const std::string versionText = readVersion(body);
  // A stream that is malformed by now skips the version test and ends as load:nonpickle, not as a
  // version mismatch.
  if (!body.isMalformed()) {
    const std::optional<PickleVersion> version = parsePickleVersion(versionText.c_str());
    // The major version must be equal, while an equal or lower minor version is accepted.
    if (!version || version->major != CurrentPickleVersion.major ||
        version->minor > CurrentPickleVersion.minor) {
      return raisePickleError(
          "load:versionmismatch", "Version mismatch during loading of pickle",
          {{"File", fileName}, {"Expected", CurrentPickleVersionText}, {"Got", versionText.c_str()}});
    }
    // Set before the term is read, so that the reading can depend on it.
    body.minorVersion = version->minor;
    value = readRootTerm(body);
  }
  return body.isMalformed() ? raiseLoadError("load:nonpickle", "Trying to load non-pickle", fileName)
                            : StatusProceed;
}

}  // namespace

BuiltinStatus saveToFile(TermWord value, const std::string& path, const SaveOptions& options) {
  // Levels 0 and 9 pass, while -1 and 10 raise before anything is marshaled.
  if (options.level < 0 || options.level > BestCompression) {
    return raisePickleError("save:compressionlevel", "Save: compression level must be between 0 and 9",
                            {{"File", path.c_str()}, {"Compression level", qx_intFromLong(options.level)}});
  }
  // Checked in text mode too, although no prefix is written then.
  if (!isValidPickleHeader(options.header))
    return raiseWriteError(path.c_str(), osErrorText(OsErrorInvalidArgument));
  const ByteBlockPool::Stream body = ByteBlockPool::getStream();
  body->textMode = options.textMode;
  QX_TRY(savePickle(*body, value, path.c_str()));

  FileSink file(path);
  if (!file.open()) {
    return raisePickleError("save:open", "Open failed during save",
                            {{"File", path.c_str()}, {"Error", file.error().c_str()}});
  }
  // The order is fixed by the short circuit: prefix, compression, body, close. The first failure
  // stops the rest and leaves its reason in file.error(). Closing is part of the condition, so a
  // save whose close fails is reported as a write error.
  const bool written = (options.textMode || file.writePrefix(options.header, body->checksum())) &&
                       file.compress(options.level) &&
                       body->forEachPiece([&](auto piece) { return file.write(piece); }) && file.close();
  return written ? StatusProceed : raiseWriteError(path.c_str(), file.error().c_str());
}

BuiltinStatus loadPickleFromFd(OwnedDescriptor fd, const char* fileName, LoadedPickle& loaded) {
  FileSource file(std::move(fd));
  const ByteBlockPool::Stream body = ByteBlockPool::getStream();
  if (!body->fill([&](auto room) { return file.read(room); })) {
    return raisePickleError("load:read", "Read error during load", {{"Error", file.error().c_str()}});
  }
  // Tested ahead of the checksum, so that empty input is reported as having no pickle header and
  // not as a mismatch.
  if (body->size() == 0) return raiseEmpty(fileName);
  if (body->checksum() != file.storedCrc())
    return raiseLoadError("bytesource:crc", "Checksum mismatch", fileName);
  // Set once the checksum matches, so the header is filled in even if parsing the value then
  // fails.
  loaded.header = file.header();
  return loadPickle(*body, fileName, loaded.value);
}

// The same path names the input in error messages and selects the standard output for the save.
// Only StatusRaise counts as failure, and only then is there an exception to print.
bool pickleToText() {
  constexpr int PrintDepth = 10, PrintWidth = 100;
  const std::string name(StandardStreamPath);
  LoadedPickle loaded;
  BuiltinStatus status = loadPickleFromFd(OwnedDescriptor(StandardInput), name.c_str(), loaded);
  if (status == StatusProceed) status = saveToFile(loaded.value, name, {.textMode = true});
  if (status != StatusRaise) return true;
  std::fprintf(stderr, "Exception: %s\n", qx_termToCString(machine.exception.value, PrintDepth, PrintWidth));
  return false;
}

// On success the datum holds a block from malloc, which passes to the caller to free. On failure
// the datum is left untouched.
BuiltinStatus QX_valueToDatum(TermWord value, QX_Datum* datum) {
  const ByteBlockPool::Stream body = ByteBlockPool::getStream();
  QX_TRY(savePickle(*body, value, MemoryFileName));
  auto* end = static_cast<char*>(std::malloc(body->size()));
  if (!end)
    return raisePickleError("save:malloc", "Malloc failed during save", {{"Error", std::strerror(ENOMEM)}});
  *datum = {end, body->size()};
  // `end` advances with each piece, which is why the datum took its value before the copying
  // began.
  body->forEachPiece([&](auto piece) {
    end = std::ranges::copy(piece, end).out;
    return true;
  });
  return StatusProceed;
}

// Parses into a local first, so a failed load never reaches the unification. A datum holds the
// bare body without a checksum, so the version test and the parser alone decide whether it is
// accepted.
BuiltinStatus QX_datumToValue(QX_Datum datum, TermWord value) {
  if (datum.size == 0) return raiseEmpty(MemoryFileName);
  MemoryReadStream body({datum.data, datum.size});
  TermWord loaded = 0;
  QX_TRY(loadPickle(body, MemoryFileName, loaded));
  return qx_unifyTerms(value, loaded);
}
