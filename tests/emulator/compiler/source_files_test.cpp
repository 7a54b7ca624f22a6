#include "compiler/source_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/emulator/compiler/source_tree.h"

namespace {

using namespace std::string_literals;

std::string find(std::string_view name, std::string_view currentFile = {}) {
  return findSourceFile(name, currentFile).value_or("(none)");
}

TEST(SourceFiles, SearchBesideTheCurrentFileAndThenAlongThePath) {
  SourceTree tree;
  for (const char* name : {"here.qx", "src/a.qx", "one/a.qx", "one/b", "one/b.qx", "two/b.qx", "two/c.qx",
                           "one/c/inside", "one/d/inside", "one/d.qx"}) {
    tree.write(name, "");
  }
  EXPECT_EQ(find("here"), "./here.qx");
  EXPECT_EQ(find("a"), "(none)");

  setenv("QXPATH", "one;two", true);
  EXPECT_EQ(find("here"), "(none)");
  EXPECT_EQ(find("a", "src/main.qx"), "src/a.qx");
  EXPECT_EQ(find("a", "main.qx"), "one/a.qx");
  EXPECT_EQ(find("b", "src/main.qx"), "one/b");
  EXPECT_EQ(find("c"), "two/c.qx");  // A directory is no source file.
  EXPECT_EQ(find("d"), "one/d.qx");
  EXPECT_EQ(find("b\0.txt"s), "(none)");

  setenv("QXPATH", "one;", true);  // An empty element is the root.
  EXPECT_EQ(find(tree.path().substr(1) + "/here"), tree.path() + "/here.qx");
}

TEST(SourceFiles, NamesThatSayWhereTheyAreAreNotSearchedFor) {
  SourceTree tree;
  for (const char* name : {"a.qx", "lib/b.qx", "lib/C:c.qx", "D:d.qx", "lib/~user/a.qx"})
    tree.write(name, "");
  setenv("QXPATH", "lib", true);
  EXPECT_EQ(find("./a", "lib/main.qx"), "./a.qx");
  EXPECT_EQ(find("./b", "lib/main.qx"), "(none)");
  EXPECT_EQ(find(tree.path() + "/a"), tree.path() + "/a.qx");
  EXPECT_EQ(find("C:c"), "(none)");
  EXPECT_EQ(find("D:d"), "D:d.qx");
  EXPECT_EQ(find("~/b"), "(none)");
  setenv("HOME", "lib", true);
  EXPECT_EQ(find("~/b"), "lib/b.qx");
  EXPECT_EQ(find("~user/a"), "(none)");
}

TEST(SourceFiles, EndOfTransmissionIsDroppedOrEndsTheText) {
  SourceTree tree;
  const std::pair<std::string, std::string> cases[] = {
      {"a\4b\r\n\0c"s, "ab\r\n\0c"s}, {"a\n\4b", "a\n"}, {"a\4\4b", "a"}, {"\4a", ""}};
  for (const auto& [bytes, text] : cases) {
    tree.write("file", bytes);
    EXPECT_EQ(loadSourceFile("file").value().text, text);
  }
}

// A writer that keeps its end open, as a terminal does: the text ends at the 0x04 that begins a line, and
// the reader must not wait for the end of the pipe. The writer gives up after a while, so a reader that
// waits for it ends and fails rather than hanging.
TEST(SourceFiles, APipeEndsAtEndOfTransmission) {
  SourceTree tree;
  ASSERT_EQ(mkfifo("pipe.qx", 0600), 0);
  std::atomic<bool> loaded = false;
  std::atomic<bool> gaveUp = false;
  std::thread writer([&] {
    const int descriptor = open("pipe.qx", O_WRONLY);
    const std::string bytes = "a\4b\n\4c";
    EXPECT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    for (int wait = 0; wait < 500 && !loaded; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gaveUp = !loaded;
    close(descriptor);
  });
  const auto source = loadSourceFile("pipe");
  loaded = true;
  writer.join();
  EXPECT_FALSE(gaveUp);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->path, "./pipe.qx");
  EXPECT_EQ(source->text, "ab\n");
}

}  // namespace
