// qxflex turns a rule file into the source of a scanner. This is its driver: the files of a run, and
// the ways in which a run ends.

#include <sys/stat.h>

#include <memory>
#include <new>

#include "qxflex/generator.h"
#include "qxflex/reports.h"
#include "qxflex/text.h"

namespace qxflex {
namespace {

constexpr int Success = 0;
constexpr int Failure = 1;
constexpr int InputFailure = 2;

// The result of fclose is lost here. Code that must notice a failed close releases the file and
// calls fclose itself.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// `failure` is the start of the message, to which the name is appended. A file that is returned is
// never null.
File openFile(const std::string& name, const char* mode, const std::string& failure) {
  File file(std::fopen(name.c_str(), mode));
  if (!file) reportError(failure + name);
  return file;
}

std::optional<std::string> readAll(std::FILE* file) {
  std::string text;
  char block[BUFSIZ];
  while (const size_t count = std::fread(block, 1, sizeof block, file)) text.append(block, count);
  // A count of zero ends the loop both at the end of the file and on an error; only ferror tells
  // them apart. An empty file gives an empty string, not nullopt.
  if (std::ferror(file)) return std::nullopt;
  return text;
}

Source readSource(std::vector<std::string> names) {
  if (names.empty()) names = {"-"};
  Source source;
  for (const std::string& name : names) {
    // For "-" the pointer stays null, so standard input is read below but never closed here.
    const File file(name == "-" ? nullptr : std::fopen(name.c_str(), "rb"));
    if (name != "-" && !file) {
      // Only the first file fails the run at once; a later one is noted in the source, and the
      // names after it are not tried. Comparing addresses rather than text keeps the two cases
      // apart when a name is given twice: in "a b a" the last "a" is not taken for the first.
      if (&name == &names.front()) reportError("can't open " + name);
      source.endWithUnopenable(name);
      break;
    }
    const std::optional<std::string> text = readAll(file ? file.get() : stdin);
    // This passes through attempt(), which catches only RunError, so endRun() is skipped and the
    // status is 2.
    if (!text) throw PlainExit{stderr, "input in vesk scanner failed\n", InputFailure};
    source.append(file ? name : "<stdin>", *text);
  }
  return source;
}

Skeleton readSkeleton(const Options& options) {
  const std::string& name = options.skeletonFile;
  if (name.empty()) return parseSkeleton(BuiltInSkeleton, options.cxx);
  File file = openFile(name, "rb", "can't open skeleton file ");
  const std::optional<std::string> text = readAll(file.get());
  if (!text) reportError("input error reading skeleton file " + name);
  if (std::fclose(file.release()) != 0) reportError("error closing skeleton file " + name);
  return parseSkeleton(*text, options.cxx);
}

// `what` is the file as a message names it.
void close(File file, const std::string& what) {
  // The results of fwrite are not checked where the text is written. The stream remembers an
  // earlier error, and flushing brings out one that is still waiting in the buffer.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) reportError("error writing " + what);
  if (std::fclose(file.release()) != 0) reportError("error closing " + what);
}

void writeAndClose(File file, const std::string& text, const std::string& what) {
  std::fwrite(text.data(), 1, text.size(), file.get());
  close(std::move(file), what);
}

class Run {
 public:
  int execute(std::span<const std::string> words) {
    attempt([&] {
      parseCommandLine(words, scanner_.options);
      generate();
    });
    return endRun();
  }

 private:
  // May run several times in one run: a failed step sets the status to Failure, and no later
  // success sets it back. Other exceptions pass through to qxflexMain.
  template <typename Step>
  void attempt(Step step) {
    try {
      step();
    } catch (const RunError& error) {
      if (!error.message.empty()) diagnostics_.write("E: " + error.message + '\n');
      status_ = Failure;
    }
  }

  void generate() {
    source_ = readSource(options_.inputFiles);
    Generator generator(source_, scanner_, diagnostics_);
    generator.readDefinitions();

    // Standard output is owned like a file, so close() checks it in the same way.
    output_ =
        options_.toStandardOutput ? File(stdout) : openFile(options_.outputName(), "wb", "could not create ");
    // Set only once the file is open, so that a failed openFile never leads to the removal of a
    // file that this run did not write.
    createdOutput_ = !options_.toStandardOutput;
    // The sink keeps the bare pointer, so output_ must stay open until the generator has written
    // its last piece.
    std::FILE* const stream = output_.get();
    generator.beginScanner(readSkeleton(options_), [stream](std::string_view text) {
      std::fwrite(text.data(), 1, text.size(), stream);
    });
    generator.readRules();

    if (options_.backingUpReport)
      backup_ = openFile(BackupFileName, "wb", "could not create backing-up info file ");
    generator.endReading();
    generator.generate();
    close(std::move(output_), "output file " + options_.destination());
  }

  // Once the file is open it gets its summary, also when the run fails later. A failure to write it fails
  // the run, and so removes the scanner as well.
  void writeBackingUpReport() {
    writeAndClose(std::move(backup_), backingUpReport(scanner_),
                  std::string("backup file ") + BackupFileName);
  }

  // What a failed run has written is removed, unless writing it failed. The name may be that of a device
  // or a link, which is not ours to remove.
  void discardOutput() {
    const std::string name = options_.outputName();
    // Null when generate() has already handed the file to close(), for instance when only the
    // backup report failed. Then just the removal is left.
    if (output_) {
      if (std::fflush(output_.get()) != 0 || std::ferror(output_.get()))
        reportError("error writing output file " + name);
      if (std::fclose(output_.release()) != 0) reportError("error closing output file " + name);
    }
    struct stat status;
    // lstat does not follow a link, so a link fails the test for a regular file and stays. A file
    // that is already gone is no error.
    if (lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode) && std::remove(name.c_str()) != 0)
      reportError("error deleting output file " + name);
  }

  int endRun() {
    // The order matters: a failure here sets the status that the next step tests, and the "X:"
    // line must report the final one.
    if (backup_) attempt([&] { writeBackingUpReport(); });
    if (status_ != Success && createdOutput_) attempt([&] { discardOutput(); });
    if (options_.statistics) diagnostics_.write(statistics(scanner_));
    diagnostics_.write(format("X:%d\n", status_));
    return status_;
  }

  Diagnostics diagnostics_{stderr};
  Source source_;
  Scanner scanner_;
  // Shows whatever is set through scanner_, and is declared after it because it refers to one of
  // its members.
  const Options& options_ = scanner_.options;
  File output_;
  File backup_;
  bool createdOutput_ = false;
  int status_ = Success;
};

// Builds no string, so it can also report that memory has run out.
int endFatally(const char* message) {
  std::fprintf(stderr, "E: fatal internal error, %s\nX:%d\n", message, Failure);
  return Failure;
}

int qxflexMain(const std::vector<std::string>& words) {
  try {
    // An exception that arrives here has bypassed endRun(). Destroying the Run closes its files
    // but removes none.
    return Run().execute(words);
  } catch (const PlainExit& exit) {
    std::fputs(exit.text.c_str(), exit.stream);
    return exit.status;
  } catch (const FatalError& error) {
    return endFatally(error.message.c_str());
  } catch (const std::bad_alloc&) {
    return endFatally("memory allocation failed in allocate_array()");
  }
}

}  // namespace
}  // namespace qxflex

// The words include the program's own name as the first.
int main(int argc, char** argv) { return qxflex::qxflexMain({argv, argv + argc}); }
