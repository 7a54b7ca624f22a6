// The module URL on remote resources: the URL client, its thread and the waiting machine together.
#include <cstdlib>
#include <latch>

#include "gmock/gmock.h"
#include "pickle/pickle.h"
#include "tests/emulator/modules/os_test.h"
#include "tests/emulator/modules/servers.h"
#include "tests/support/host/private_network.h"

namespace {

using testing::IsEmpty;

class RemotePickle : public OsTest {
 protected:
  // Downloads go to `directory`, and the test's other directories stay beside it.
  RemotePickle() {
    setenv("TEST_TMPDIR", testing::TempDir().c_str(), 1);
    setenv("TMPDIR", directory.path().c_str(), 1);
  }
  ~RemotePickle() override { unsetenv("TMPDIR"); }

  std::string fetch(const char* builtin, const std::string& url) {
    define("Url", qx_makeString(url));
    return await(builtin, "Url");
  }

  void publish(const TempDirectory& files) {
    ASSERT_EQ(saveToFile(term(Value), files / "value.qxf", {.level = 6}), StatusProceed);
  }

  static constexpr char Value[] = "news(1 two:[3.5])";
};

TEST_F(RemotePickle, IsLoadedOpenedOrLocalizedOverHttp) {
  const FileServer server("http");
  publish(server.files);
  const std::string url = server.url + "moved/value.qxf";
  EXPECT_EQ(fetch("URL.load", url), Value);
  EXPECT_EQ(read(fetch("URL.open", url)), server.files.read("value.qxf"));
  EXPECT_THAT(directory.list(), IsEmpty());

  const std::string localized = fetch("URL.localize", url);
  ASSERT_EQ(directory.list().size(), 1);
  EXPECT_EQ(localized, "new(" + pathOf(directory.list()[0]) + ")");
}

TEST_F(RemotePickle, IsLoadedOverFtp) {
  QX_IN_PRIVATE_NETWORK();
  const FileServer server("ftp");
  publish(server.files);
  EXPECT_EQ(fetch("URL.load", server.url + "value.qxf"), Value);
}

TEST_F(RemotePickle, OtherThreadsAndTheCollectorRunDuringTheDownload) {
  const TempDirectory files;
  publish(files);
  std::latch mayAnswer(1);
  const ScriptedServer server([&](int connection) {
    mayAnswer.wait();
    ScriptedServer::answering("HTTP/1.0 200 OK\r\n\r\n" + files.read("value.qxf"))(connection);
  });
  EXPECT_EQ(call("URL.load", "'" + server.httpUrl() + "'"), "suspended");
  define("Loaded", term("Out"));
  EXPECT_EQ(call("Number.'+'", "1 2"), "3");
  collect();
  mayAnswer.count_down();
  EXPECT_TRUE(runUntil([&] { return show("Loaded") == Value; }));
}

TEST_F(RemotePickle, AFailedFetchRaisesAndLeavesNoFile) {
  const FileServer redirecting("http");
  const ScriptedServer cutShort(
      ScriptedServer::answering("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort"));
  const std::pair<std::string, std::string> cases[] = {
      {redirecting.url + "moved/moved/moved/moved/moved/x", "unknown urlc error"},
      {cutShort.httpUrl(), "error in response"},
      {"ftp://localhost/x%0d%0aDELE%20y", "parse error"},
  };
  for (const auto& [url, message] : cases) {
    EXPECT_EQ(fetch("URL.load", url),
              show("error(dp(generic 'URLhandler' 'Error in URL handler' ['Message'#'" + message +
                   "' 'Action'#load 'URL'#'" + url + "']))"));
    EXPECT_THAT(directory.list(), IsEmpty());
  }
}

}  // namespace
