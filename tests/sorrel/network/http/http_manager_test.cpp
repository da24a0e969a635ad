/*
 * Runs a live HttpManager on a loopback address and checks what its clients receive. The fixture
 * writes a folder tree, makes its site folder the current one and registers two handlers, a
 * switchable stub asked first and the file publisher behind it. While the stub stays at -1 a
 * request passes on to the publisher, so tests see published files unless they set another result.
 * The current folder belongs to the whole process, so these tests must not run beside others in
 * one process.
 */
#include "sorrel/network/http/http_manager.h"

#include "sorrel/network/http/http_response.h"
#include "sorrel/platform/callback_thread.h"
#include "sorrel/system/timer.h"

#include "support/http_exchange.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace Sorrel::Network {
namespace {

using Sorrel::Test::BodyOf;
using Sorrel::Test::Jpeg;
using Sorrel::Test::TemporaryFolder;

// A handler that answers a fixed result, filling the response for 0.
struct FixedHandler {
  // Chooses the outcome: 0 answers with "fixed", -1 leaves the request to the next handler, and 7
  // brings the 400 page. Atomic because the test changes it while the manager is serving.
  std::atomic<int> Result{-1};
  std::atomic<int> Calls{0};
  int Process(Connection&, HttpRequest&, HttpResponse& response, HttpCookies&) {
    ++Calls;
    if (Result == 0) {
      response.ContentLength->Assign(System::String("5"));
      *response.Body = System::String("fixed");
    }
    return Result;
  }
};

// The published folder "web" with its error pages and template, and
// sentinel files beside it and above it that no request may reach; the
// manager runs in the folder that holds "web".
class HttpManagerConcurrency : public ::testing::Test {
protected:
  void SetUp() override {
    Sorrel::Test::WriteServedTree(Root, "site/web");
    Previous = std::filesystem::current_path();
    std::filesystem::current_path(Root / "site");
    // The order of these Append calls is the order in which the handlers are asked.
    Manager.Handlers.Append(HttpManager::Handler(&First, &FixedHandler::Process));
    Manager.Handlers.Append(HttpManager::Handler(&Publisher, &HttpPublisher::Process));
    // Port 0 lets the system pick a free port, so tests reach the manager through Manager.Address.
    ASSERT_TRUE(Manager.Startup("127.0.0.1", 0));
    Manager.Spawn();
  }

  // Shuts down before the current folder changes back, since the manager runs in it. One test has
  // already called Shutdown by then, so a second call has to be harmless.
  void TearDown() override {
    Manager.Shutdown();
    std::filesystem::current_path(Previous);
  }

  std::string Exchange(const std::string& request) { return Sorrel::Test::Exchange(Manager.Address, request); }

  // The handlers point to First and Publisher, which are declared before Manager and so outlive
  // it; Root, declared first, is destroyed last.
  TemporaryFolder Root;
  std::filesystem::path Previous;
  FixedHandler First;
  HttpPublisher Publisher;
  HttpManager Manager;
};

TEST_F(HttpManagerConcurrency, PublishesEachTargetOrSendsItsPage) {
  Sorrel::Test::ExpectAnswers(Manager.Address, {
      {"GET /missing.html HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "text/html", "<p>missing</p>"},
      {"GARBAGE\r\n\r\n", "HTTP/1.0 400 Bad Request", "text/html", "<p>bad</p>"},
      {"GET http://h/x HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "text/html", "<p>missing</p>"},
      {"GET /sub HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "text/html", "<p>sub</p>"},
      {"GET /a.html?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "text/html", "<p>a</p>"},
      {"GET /pic.jpg HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "image/jpeg", Jpeg},
      {"GET /data.xyz HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", nullptr, "xyz"},
      {"GET /pipe HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "text/html", "<p>missing</p>"},
      {"POST /a.html HTTP/1.0\r\nContent-Length: 1000000000000\r\n\r\n", "HTTP/1.0 400 Bad Request",
       "text/html", "<p>bad</p>"},
      {"POST /a.html HTTP/1.0\r\nContent-Length: 4\r\n\r\nbody", "HTTP/1.0 200 OK", "text/html", "<p>a</p>"},
  });
}

// Each request reaches First, hence three calls. A 7 ends the search too: the 400 page appears
// although Publisher could have served a.html.
TEST_F(HttpManagerConcurrency, HandlersAreAskedInOrderUntilOneAnswers) {
  First.Result = 0;
  EXPECT_EQ(BodyOf(Exchange("GET /a.html HTTP/1.0\r\n\r\n")), "fixed");
  First.Result = 7;
  EXPECT_EQ(BodyOf(Exchange("GET /a.html HTTP/1.0\r\n\r\n")), "<p>bad</p>");
  First.Result = -1;
  EXPECT_EQ(BodyOf(Exchange("GET /a.html HTTP/1.0\r\n\r\n")), "<p>a</p>");
  EXPECT_EQ(First.Calls.load(), 3);
}

TEST_F(HttpManagerConcurrency, AnswersCurlAlike) {
  const Sorrel::Test::CurlCase absoluteForm = {{"--request-target", "http://h/x"}, "/",
                                                "HTTP/1.0 404 Not Found", "text/html", "<p>missing</p>"};
  Sorrel::Test::ExpectCurlAnswers(Manager.Address, Sorrel::Test::CurlCases(absoluteForm));
}

TEST_F(HttpManagerConcurrency, NothingOutsideTheFolderIsReachedAndNothingIsCreated) {
  Sorrel::Test::ExpectConfined(Manager.Address, Root);
}

TEST_F(HttpManagerConcurrency, ListsTheRootFoldersFirstSortedAndEscaped) {
  // Without its index page sub is listed rather than published, and the listing is an empty table.
  std::filesystem::remove(Root / "site/web/sub/index.html");
  const std::string body = BodyOf(Exchange("GET / HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(body.rfind("<h1>/</h1><table>", 0), 0u) << body;
  EXPECT_EQ(body.find("//"), std::string::npos) << body;
  const char* hrefs[] = {"\"/sub\">sub<", "\"/zdir\">zdir<", "\"/400error.html\"",
                         "\"/a&quot;&lt;b&gt;&amp;.txt\">a&quot;&lt;b&gt;&amp;.txt<", "\"/pipe\">pipe<"};
  // Positions must rise from link to link. zdir comes before 400error.html, which plain name order
  // would reverse, so folders are shown to precede files.
  size_t last = 0;
  for (const char* href : hrefs) {
    SCOPED_TRACE(href);
    const size_t at = body.find(href);
    ASSERT_NE(at, std::string::npos) << body;
    EXPECT_GT(at, last);
    last = at;
  }
  EXPECT_EQ(BodyOf(Exchange("GET /sub HTTP/1.0\r\n\r\n")), "<h1>/sub</h1><table></table>");
}

TEST_F(HttpManagerConcurrency, ASlowClientIsCutOffAtTheTimeLimit) {
  Manager.TimeLimit = 1000;
  const System::Timer timer;
  const std::string answer = Sorrel::Test::SlowExchange(Manager.Address, "GET /a.html HTTP/1.0\r\n\r\n");
  EXPECT_LT(timer.ElapsedMilliseconds(), 2000.0);
  // The client that was cut off still gets the 400 page instead of a silent close.
  EXPECT_EQ(BodyOf(answer), "<p>bad</p>");
}

TEST_F(HttpManagerConcurrency, AnswersTwentyRequestsAtOnce) {
  Sorrel::Test::ExpectConcurrentAnswers(Manager.Address, "GET /pic.jpg HTTP/1.0\r\n\r\n", Jpeg);
  Sorrel::Test::ExpectConcurrentCurlAnswers(Manager.Address, "/pic.jpg", Jpeg.size());
}

void ShutDown(System::CallbackThread* thread) {
  static_cast<HttpManager*>(thread->Context)->Shutdown();
}

TEST_F(HttpManagerConcurrency, AcceptingGoesOnPastMaximumAndAnotherThreadShutsDownPromptly) {
  {
    // These connections send nothing and go out of scope with the block, before the timed request
    // is made.
    Socket idle[20];
    for (Socket& socket : idle)
      ASSERT_TRUE(socket.Connect(Manager.Address));
  }
  const System::Timer answered;
  EXPECT_EQ(BodyOf(Sorrel::Test::Curl(Manager.Address, "/a.html").Output), "<p>a</p>");
  EXPECT_LT(answered.ElapsedMilliseconds(), 2000.0);
  const System::Timer stopped;
  System::CallbackThread other(&ShutDown, &Manager);
  other.Start();
  // Join waits until Shutdown has returned, so the time and the counts below describe a finished
  // stop.
  other.Join();
  EXPECT_LT(stopped.ElapsedMilliseconds(), 2000.0);
  EXPECT_FALSE(Manager.IsStarted());
  EXPECT_EQ(Manager.ChildCount(), 0);
  EXPECT_EQ(Manager.Count.load(), 0);
}

} // namespace
} // namespace Sorrel::Network
