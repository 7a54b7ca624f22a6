#include "modules/url_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "gmock/gmock.h"
#include "tests/emulator/modules/servers.h"
#include "tests/support/host/private_network.h"

namespace {

using enum UrlcError;

std::string randomBytes(size_t size) {
  std::mt19937 random(1);
  std::string bytes(size, 0);
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

class UrlClient : public testing::Test {
 protected:
  // Leaves the file's content in `body`, and checks that only a success makes a file.
  UrlcError get(const std::string& url) {
    const TempDirectory directory;
    const UrlcError result = urlGet(url.c_str(), (directory / "result").c_str());
    body = directory.read("result");
    struct stat status {};
    stat((directory / "result").c_str(), &status);
    EXPECT_EQ(status.st_mode, result == None && !url.starts_with("file:") ? S_IFREG | 0600 : 0) << url;
    return result;
  }

  std::string body;
  const std::string content = randomBytes(300000);
};

TEST_F(UrlClient, RefusesMalformedUrlsAndInjectedCommands) {
  for (const char* url : {"",
                          "gopher://h/",
                          "http://",
                          "http://h:",
                          "http://h:/p",
                          "http://h:0/",
                          "http://h:65536",
                          "http://h\r\nX/",
                          "ftp://",
                          "ftp://h",
                          "ftp:///f",
                          "ftp://u@/f",
                          "ftp://h:21/f",
                          "ftp://u@h:21/f",
                          "ftp://h/d@e/f",
                          "ftp://h/f;",
                          "ftp://h/f;type=x",
                          "ftp://h;type=a/f",
                          "ftp://u;type=a@h/f",
                          "ftp://h/%4",
                          "ftp://h/%g0/f",
                          "ftp://h/%-1",
                          "ftp://h/f%0d%0aDELE%20x",
                          "ftp://h/d%0A/f",
                          "ftp://h/f\r\nx",
                          "ftp://u%0ax@h/f",
                          "ftp://u:p%0dx@h/f",
                          "ftp://h/f%00"}) {
    EXPECT_EQ(get(url), ParseError) << url;
  }
}

TEST_F(UrlClient, OnlyChecksAFileUrl) {
  EXPECT_EQ(get("file:/dev/null"), None);
  EXPECT_EQ(get("file:/no/such/file"), FileError);
  EXPECT_EQ(get("file:"), EmptyResource);
}

TEST_F(UrlClient, FetchesFromARealHttpServerThroughUpToFourRedirects) {
  const FileServer server("http");
  server.files.write("a b", content);
  EXPECT_EQ(get(server.url + "moved/moved/moved/moved/a b"), None);
  EXPECT_TRUE(body == content);
  EXPECT_EQ(get(server.url + "moved/moved/moved/moved/moved/a b"), TooManyRedirects);
  EXPECT_EQ(get(server.url + "missing"), ResponseError);

  const std::string planted = server.files / "planted";
  ASSERT_EQ(symlink("victim", planted.c_str()), 0);
  EXPECT_EQ(urlGet((server.url + "a%20b").c_str(), planted.c_str()), FileError);
  EXPECT_THAT(server.files.list(), testing::ElementsAre("a b", "planted"));
}

TEST_F(UrlClient, SendsExactlyThisHttpRequest) {
  std::string requests;
  ScriptedServer server([&](int connection) {
    requests += ScriptedServer::hear(connection, "\r\n\r\n");
    // An empty body, a byte at a time.
    for (const char byte : std::string_view("HTTP/1.1 204 No Content\r\nA: b\r\n\r\n"))
      osWrite(connection, &byte, 1);
  });
  const std::string url = server.httpUrl();
  EXPECT_EQ(get(" HTTP" + url.substr(4) + "/a b%2F\r\n\xe9?x=~ \n"), None);
  EXPECT_EQ(get(url), None);
  server.stop();
  const std::string rest =
      " HTTP/1.0\r\nHost: localhost\r\nUser-Agent: kw_client/2.0\r\nFrom: [^\r\n]+\r\n\r\n";
  EXPECT_THAT(requests, testing::MatchesRegex("GET /a%20b%2F%0d%0a%e9\\?x=%7e" + rest + "GET /" + rest));
  EXPECT_EQ(get(url), SocketError);
}

TEST_F(UrlClient, JudgesHttpAnswers) {
  const ScriptedServer target(ScriptedServer::answering("HTTP/1.0 200 OK\r\nLocation: file:/\r\n\r\nbody"));
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  const std::pair<std::string, UrlcError> cases[] = {
      {"HTTP/1.0\t 200\nA:b\n\nbody", None},
      {ok + "A: " + std::string(1019, 'x') + "\r\n\r\nbody", None},
      {ok + "A: " + std::string(1020, 'x') + "\r\n\r\nbody", StringTooLong},
      {"HTTP/1.0 301 Moved\r\nlOCATION: " + target.httpUrl() + "\r\n", None},
      {"HTTP/1.0 301 Moved\r\nLocation: file:/dev/null\r\n\r\n", ParseError},
      {"HTTP/1.0 304 Not Modified\r\n\r\nbody", ResponseError},
      {ok + "content-LENGTH: 5\r\n\r\nbody", ResponseError},
      {ok + "Content-Length: 99999999999999999999999\r\n\r\nbody", ResponseError},
      {ok + "No colon\r\n\r\nbody", ResponseError},
      {ok + "A : b\r\n\r\nbody", ResponseError},
      {ok + "A: \r\n\r\nbody", ResponseError},
      {ok, ResponseError},
      {"\r\nbody", ResponseError},
      {"ICY 200 OK\r\n\r\nbody", ResponseError},
  };
  for (const auto& [answer, expected] : cases) {
    const ScriptedServer server(ScriptedServer::answering(answer));
    EXPECT_EQ(get(server.httpUrl()), expected) << answer;
    EXPECT_EQ(body, expected == None ? "body" : "") << answer;
  }
}

TEST_F(UrlClient, FetchesFromARealFtpServer) {
  QX_IN_PRIVATE_NETWORK();
  const FileServer server("ftp");
  server.files.write("dir/s b/file", content);
  for (const std::string login : {"", "user:pa%3Ass@"}) {
    EXPECT_EQ(get("ftp://" + login + "localhost/dir/s%20b/file;type=a"), None);
    EXPECT_TRUE(body == content);
  }
  EXPECT_EQ(get("ftp://user:wrong@localhost/dir/s%20b/file"), ResponseError);
  EXPECT_EQ(get("ftp://localhost/dir/missing"), ResponseError);
  EXPECT_EQ(get("ftp://stranger@localhost/dir/s%20b/file"), AuthenticationFailure);
}

// Plays the replies, one after each command and the first before any. It sends "body" when asked for a file.
std::function<void(int)> ftpScript(const std::vector<std::string>& replies, std::string& heard) {
  return [&](int connection) {
    unsigned high = 0;
    unsigned low = 0;
    std::string command;
    for (const std::string& reply : replies) {
      ScriptedServer::say(connection, reply + "\r\n");
      if (command.starts_with("RETR")) {
        const OwnedDescriptor data(osSocket(SocketType::Stream));
        osAllowPortReuse(data.get());
        osBind(data.get(), {LoopbackHost, 20});
        osConnect(data.get(), {LoopbackHost, static_cast<uint16_t>(high * 256 + low)});
        ScriptedServer::say(data.get(), "body");
      }
      command = ScriptedServer::hear(connection, "\r\n");
      heard += std::sscanf(command.c_str(), "PORT 127,0,0,1,%u,%u", &high, &low) == 2 ? "PORT\r\n" : command;
    }
  };
}

TEST_F(UrlClient, JudgesFtpReplies) {
  QX_IN_PRIVATE_NETWORK();
  const std::string whole = "USER u\r\nCWD d/e\r\nTYPE I\r\nPORT\r\nRETR f\r\nQUIT \r\n";
  const struct {
    std::vector<std::string> replies;
    UrlcError expected;
    std::string commands;
  } cases[] = {
      {{"220-Hello\r\n5000 users\r\n230-and more\r\n220 Ready", "230 In", "250 ", "200 ", "200 ", "150 ",
        "226 "},
       None,
       whole},
      {{"220 ", "230 In", "250 ", "200 ", "200 ", "150 ", "426 Cut short"}, ResponseError, whole},
      {{"220 ", "331 Password", "332 Account"}, IntermediateState, "USER u\r\nPASS \r\n"},
      {{"999 Odd\r\n421 Busy"}, TryLater, ""},
      {{"220-Hello\r\n230 Another code"}, ResponseError, ""},
      {{"220 " + std::string(1024, 'x')}, ResponseError, ""},
  };
  for (const auto& [replies, expected, commands] : cases) {
    std::string heard;
    ScriptedServer server(ftpScript(replies, heard), 21);
    EXPECT_EQ(get("ftp://u@localhost/d%2Fe/f"), expected) << replies.back();
    server.stop();
    EXPECT_EQ(heard, commands);
  }
}

}  // namespace
