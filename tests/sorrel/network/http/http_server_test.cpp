/*
 * Starts a real server on a loopback port inside a temporary folder and compares what it sends
 * back with the pages and files written there. The fixture writes the tree, enters the folder,
 * starts the server and spawns its children. The tests then send raw request text, or run curl,
 * against Server.Address. Later tests press on the limits: request size, header length, time, and
 * the number of connections. The working directory belongs to the whole process, so the fixture
 * keeps the old one and returns to it after the server has stopped.
 */
#include "sorrel/network/http/http_server.h"

#include "sorrel/platform/thread.h"
#include "sorrel/system/timer.h"

#include "support/http_exchange.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Sorrel::Network {
namespace {

using Sorrel::Test::BodyOf;
using Sorrel::Test::Jpeg;
using Sorrel::Test::TemporaryFolder;

// A served folder "site" with its error pages and template, and sentinel
// files beside it that no request may reach; the server runs inside it.
class HttpServerConcurrency : public ::testing::Test {
protected:
  // The tree must be there before it is entered, and the server starts from inside it. Port 0 lets
  // the system pick a free port, so tests connect to Server.Address and not to a fixed number. If
  // the startup assertion fails, gtest skips the test body but still runs TearDown.
  void SetUp() override {
    Sorrel::Test::WriteServedTree(Root, "site");
    Previous = std::filesystem::current_path();
    std::filesystem::current_path(Root / "site");
    ASSERT_TRUE(Server.Startup("127.0.0.1", 0));
    Server.Spawn();
  }

  // The server stops first, so it does not answer a request from the wrong folder. Root goes
  // later, with the fixture, when the process has already left it.
  void TearDown() override {
    Server.Shutdown();
    std::filesystem::current_path(Previous);
  }

  std::string Exchange(const std::string& request) { return Sorrel::Test::Exchange(Server.Address, request); }

  // Declared before Server, so it is destroyed after it and the folder outlives the server.
  TemporaryFolder Root;
  std::filesystem::path Previous;
  HttpServer Server;
};

TEST_F(HttpServerConcurrency, AnswersEachTargetWithItsFileOrPage) {
  // A row holds the request, the status line, the content type and the body. The folder /sub gives
  // its page with or without the last slash, and the query in /a.html?x=1 takes no part in finding
  // the file. The pipe shows in the root listing, yet asking for it gives the missing page.
  Sorrel::Test::ExpectAnswers(Server.Address, {
      {"GET /missing.html HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "text/html", "<p>missing</p>"},
      {"GARBAGE\r\n\r\n", "HTTP/1.0 400 Bad Request", "text/html", "<p>bad</p>"},
      {"GET http://h/x HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request", "text/html", "<p>bad</p>"},
      {"GET /sub HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "text/html", "<p>sub</p>"},
      {"GET /sub/ HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "text/html", "<p>sub</p>"},
      {"GET /a.html?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "text/html", "<p>a</p>"},
      {"GET /pic.jpg HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "image/jpeg", Jpeg},
      {"GET /data.xyz HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", nullptr, "xyz"},
      {"GET /pipe HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "text/html", "<p>missing</p>"},
  });
}

TEST_F(HttpServerConcurrency, AnswersCurlAlike) {
  // Curl is told to send a whole URL as its target, which must be refused like the raw one in the
  // table above.
  const Sorrel::Test::CurlCase absoluteForm = {{"--request-target", "http://h/x"}, "/",
                                                "HTTP/1.0 400 Bad Request", "text/html", "<p>bad</p>"};
  Sorrel::Test::ExpectCurlAnswers(Server.Address, Sorrel::Test::CurlCases(absoluteForm));
}

TEST_F(HttpServerConcurrency, NothingOutsideTheFolderIsReachedAndNothingIsCreated) {
  Sorrel::Test::ExpectConfined(Server.Address, Root);
}

TEST_F(HttpServerConcurrency, ListsTheRootFoldersFirstSortedAndEscaped) {
  const std::string body = BodyOf(Exchange("GET / HTTP/1.0\r\n\r\n"));
  // Searching backwards from position 0 can match only at the very start of the body.
  EXPECT_EQ(body.rfind("<h1>/</h1><table>", 0), 0u) << body;
  // Joining the root's "/" to a name with another slash would show up here.
  EXPECT_EQ(body.find("//"), std::string::npos) << body;
  const char* names[] = {"sub", "web", "zdir", "a\"<b>&.txt", "a.html", "data.xyz", "pic.jpg", "pipe"};
  // A pattern spans the link target and the visible text, so the escaping is checked in both
  // places.
  const char* hrefs[] = {"\"/sub\">sub<", "\"/web\">web<", "\"/zdir\">zdir<",
                         "\"/a&quot;&lt;b&gt;&amp;.txt\">a&quot;&lt;b&gt;&amp;.txt<",
                         "\"/a.html\">a.html<", "\"/data.xyz\">data.xyz<", "\"/pic.jpg\">pic.jpg<",
                         "\"/pipe\">pipe<"};
  size_t last = 0;
  for (size_t index = 0; index < std::size(hrefs); ++index) {
    SCOPED_TRACE(names[index]);
    const size_t at = body.find(hrefs[index]);
    ASSERT_NE(at, std::string::npos) << body;
    // Finding a name beyond the one before it proves the order. zdir must come before a.html,
    // which a plain sort by name would turn round.
    EXPECT_GT(at, last);
    last = at;
  }
  EXPECT_NE(body.find("<td class=info>Directory</td>"), std::string::npos);
  // data.xyz holds the three bytes "xyz", and the listing gives its size.
  EXPECT_NE(body.find("<td class=info>3</td>"), std::string::npos);
  EXPECT_EQ(body.find("<b>"), std::string::npos);

  const std::string sub = BodyOf(Exchange("GET /zdir HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(sub, "<h1>/zdir</h1><table></table>");
}

TEST_F(HttpServerConcurrency, RequestReadingIsBounded) {
  const std::string huge = Exchange("POST /a.html HTTP/1.0\r\nContent-Length: 1000000000000\r\n\r\n");
  EXPECT_EQ(BodyOf(huge), "<p>bad</p>");
  // A negative length, one that is no number, and one byte more than 1 MiB (1048576 + 1).
  for (const char* length : {"-1", "x1", "1048577"}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(BodyOf(Exchange(std::string("POST /a.html HTTP/1.0\r\nContent-Length: ") + length +
                              "\r\n\r\n")),
              "<p>bad</p>");
  }
  EXPECT_EQ(BodyOf(Exchange("POST /a.html HTTP/1.0\r\nContent-Length: 4\r\n\r\nbody")), "<p>a</p>");
  const std::string longHeader = "GET /a.html HTTP/1.0\r\nX-Long: " + std::string(5000, 'x') + "\r\n\r\n";
  EXPECT_EQ(BodyOf(Exchange(longHeader)), "<p>bad</p>");
}

TEST_F(HttpServerConcurrency, ASlowClientIsCutOffAtTheTimeLimit) {
  Server.TimeLimit = 1000;
  const System::Timer timer;
  const std::string answer = Sorrel::Test::SlowExchange(Server.Address, "GET /a.html HTTP/1.0\r\n\r\n");
  // With the limit at 1000, the answer has to be complete before 2000 ms, and the slow client
  // still gets the error page.
  EXPECT_LT(timer.ElapsedMilliseconds(), 2000.0);
  EXPECT_EQ(BodyOf(answer), "<p>bad</p>");
}

TEST_F(HttpServerConcurrency, AnswersTwentyRequestsAtOnce) {
  Sorrel::Test::ExpectConcurrentAnswers(Server.Address, "GET /pic.jpg HTTP/1.0\r\n\r\n", Jpeg);
  Sorrel::Test::ExpectConcurrentCurlAnswers(Server.Address, "/pic.jpg", Jpeg.size());
}

TEST_F(HttpServerConcurrency, ThreadsServeOnRatherThanOnePerConnection) {
  for (int request = 0; request < 20; ++request)
    ASSERT_EQ(BodyOf(Exchange("GET /a.html HTTP/1.0\r\n\r\n")), "<p>a</p>");
  // One thread for each connection would have left twenty children after the loop.
  EXPECT_LE(Server.ChildCount(), 4);
  EXPECT_GE(Server.ChildCount(), 1);
}

TEST_F(HttpServerConcurrency, AcceptingGoesOnPastMaximumAndShutdownIsPrompt) {
  {
    // These connections send no request; they only occupy the server before the real one comes.
    Socket idle[20];
    for (Socket& socket : idle)
      ASSERT_TRUE(socket.Connect(Server.Address));
  }
  const System::Timer answered;
  EXPECT_EQ(BodyOf(Sorrel::Test::Curl(Server.Address, "/a.html").Output), "<p>a</p>");
  EXPECT_LT(answered.ElapsedMilliseconds(), 2000.0);
  const System::Timer stopped;
  // TearDown calls Shutdown once more, on a server that has already stopped.
  EXPECT_TRUE(Server.Shutdown());
  EXPECT_LT(stopped.ElapsedMilliseconds(), 1000.0);
  EXPECT_EQ(Server.Count.load(), 0);
}

} // namespace
} // namespace Sorrel::Network
