/*
 * Runs the HTTP client against scripted local peers and judges it by its result, its log and the
 * requests the peers read. Most tests go through one fixture: SetUp marks how many requests the
 * shared peer has seen, Get or GetWithCredentials runs the client and keeps its log, and
 * NewRequests returns what arrived since the mark. Client and Response serve all calls within a
 * test, so a later call meets the connection and settings an earlier one left. Tests that must not
 * wait for the connection to close raise the timeout to 30 seconds and demand an end within two.
 */
#include "sorrel/network/http/http_client.h"

#include "sorrel/network/http/http_cookies.h"
#include "sorrel/network/http/http_request.h"
#include "sorrel/network/http/http_response.h"
#include "sorrel/network/url.h"

#include "support/console_capture.h"
#include "support/python_peer.h"
#include "support/temporary_folder.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Sorrel::Test {
namespace {

using Network::HttpClient;
using Network::HttpCookies;
using Network::HttpRequest;
using Network::HttpResponse;
using Network::Url;


// Failure paths wait no longer than this for a receive.
constexpr int ShortTimeout = 1000;

// Searches message by message, so a text that spans two log messages does not count as found.
bool Logged(const std::string& captured, const std::string& text) {
  for (const std::string& message : LogMessages(captured))
    if (message.find(text) != std::string::npos)
      return true;
  return false;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  // The search resumes one character after each match, so overlapping matches count as well: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// One scripted peer for the suite; each test reads the requests it caused.
class HttpClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Peer = new PythonPeer; }
  static void TearDownTestSuite() {
    delete Peer;
    Peer = nullptr;
  }

  // A failed assertion here keeps the test body from running, so no test goes on with a peer that
  // has no port. Before is taken per test because the peer outlives them all.
  void SetUp() override {
    ASSERT_NE(Peer->Port(), 0) << "the scripted peer did not start";
    Before = Peer->Requests().size();
    Response.Timeout = ShortTimeout;
  }

  // The requests the peer read since the test began.
  std::vector<std::string> NewRequests() {
    std::vector<std::string> all = Peer->Requests();
    // Skips what was there at the mark: with Before at 7 and nine requests now, the last two are
    // returned.
    return std::vector<std::string>(all.begin() + static_cast<long>(Before), all.end());
  }

  // Process of the peer's path with a GET over HTTP/1.0; the log in Log.
  bool Get(const std::string& path) {
    const Url url(Peer->Url(path).c_str());
    HttpRequest request(url, Network::HTTP_METHOD_GET | Network::HTTP_VERSION_1_0);
    ErrorCapture capture;
    // Response is the fixture's member, so limits a test sets on it beforehand apply here, and its
    // body can be examined afterwards.
    const bool done = Client.Process(url, request, Response);
    Log = capture.Text();
    return done;
  }

  // Get with the Basic credentials "user" and "pass", which the peer's
  // "/auth" wants.
  bool GetWithCredentials(const std::string& path) {
    const Url url(Peer->Url(path).c_str());
    HttpRequest request(url, Network::HTTP_METHOD_GET | Network::HTTP_VERSION_1_0);
    HttpCookies cookies;
    // The credentials travel inside the cookies argument: HttpCookies converts to HttpCredentials,
    // so what is set through this reference reaches Process with the cookies.
    Network::HttpCredentials& credentials = cookies;
    credentials.Mode = 1;
    credentials.User = "user";
    credentials.Password = "pass";
    ErrorCapture capture;
    const bool done = Client.Process(url, request, Response, cookies);
    Log = capture.Text();
    return done;
  }

  static PythonPeer* Peer;
  size_t Before = 0;
  HttpClient Client;
  HttpResponse Response;
  std::string Log;
};

PythonPeer* HttpClientTest::Peer = nullptr;

TEST_F(HttpClientTest, ReadsTheBodyOfAnAnswerThatEndsWithTheConnection) {
  EXPECT_TRUE(Get("/ok")) << Log;
  EXPECT_EQ(Text(*Response.Body), "hello");
  ASSERT_EQ(NewRequests().size(), 1u);
  // The request line with its line end takes 18 characters. The two after it show that the next
  // header follows directly.
  EXPECT_EQ(NewRequests()[0].substr(0, 20), "GET /ok HTTP/1.0\r\nHo");
}

TEST_F(HttpClientTest, AKeptConnectionEndsItsAnswerAtTheContentLength) {
  // The answer keeps its connection open: only its length ends it.
  Response.Timeout = 30000;
  // With a timeout of 30 seconds, a client that waited for the close or the timeout would miss the
  // two second limit below.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Get("/keep")) << Log;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The peer's "/keep" answers with its own port, which tells one peer from another when
  // connections are kept.
  EXPECT_EQ(Text(*Response.Body), std::to_string(Peer->Port()));
}

TEST_F(HttpClientTest, FollowsFiveRedirectsAndFailsOnTheSixth) {
  EXPECT_TRUE(Get("/redirect/5")) << Log;
  EXPECT_EQ(Text(*Response.Body), "arrived");
  const std::vector<std::string> requests = NewRequests();
  // Five redirects make six requests: the first one and one more for each hop.
  ASSERT_EQ(requests.size(), 6u);
  // The relative "Location" is resolved against the request's "Host".
  const std::string host = "Host: 127.0.0.1:" + std::to_string(Peer->Port()) + "\r\n";
  EXPECT_EQ(requests[1].substr(0, 28), "GET /redirect/4 HTTP/1.0\r\nHo");
  EXPECT_NE(requests[1].find(host), std::string::npos);

  EXPECT_FALSE(Get("/redirect/6"));
  EXPECT_TRUE(Logged(Log, "HttpClient::Process - Maximum number of redirects was exceeded."))
      << Log;
}

TEST_F(HttpClientTest, AnswersOtherThanOkFailNamingCodeAndPhrase) {
  for (const std::string status :
       {"304 Not Modified", "404 Not Found", "500 Internal Server Error", "401 Unauthorized"}) {
    SCOPED_TRACE(status);
    EXPECT_FALSE(Get("/status/" + status.substr(0, 3)));
    // The code is the first three characters and the phrase starts at the fifth: "404 Not Found"
    // gives "404" and "Not Found".
    EXPECT_TRUE(Logged(Log, "HttpClient::Process - HTTP request failed. Status code [" +
                                status.substr(0, 3) + "] Reason phrase [" + status.substr(4) +
                                "]"))
        << Log;
  }
  // A Basic challenge without credentials is one request, failed.
  const size_t before = Peer->Requests().size();
  EXPECT_FALSE(Get("/deny"));
  EXPECT_EQ(Peer->Requests().size(), before + 1);
}

TEST_F(HttpClientTest, BasicCredentialsAnswerOneChallengeWithOneHeader) {
  struct Case {
    const char* Path;
    bool Done;
  } cases[] = {{"/auth", true}, {"/deny", false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Path);
    const size_t before = Peer->Requests().size();
    EXPECT_EQ(GetWithCredentials(test.Path), test.Done) << Log;
    const std::vector<std::string> all = Peer->Requests();
    // Two requests in both cases: one without credentials, which is challenged, and one with them.
    // "/deny" refuses the second as well, and the client must not try a third time.
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(Occurrences(all[before], "Authorization"), 0);
    EXPECT_EQ(Occurrences(all[before + 1], "Authorization: Basic dXNlcjpwYXNz\r\n"), 1);
    // Counting the bare name too rules out a second Authorization header with some other value.
    EXPECT_EQ(Occurrences(all[before + 1], "Authorization"), 1);
  }
  // "/deny" is the last case, so this is its body: the text of a refused answer stays in Response
  // although Process failed.
  EXPECT_EQ(Text(*Response.Body), "no");
}

TEST_F(HttpClientTest, StoredCredentialsReachOnlyTheHostAndPortTheyWereGivenFor) {
  PythonPeer other;
  ASSERT_NE(other.Port(), 0);
  const std::string port = std::to_string(Peer->Port());
  struct Case {
    std::string Target;
    bool Sent;
  } cases[] = {
      {"http://127.0.0.1:" + port + "/auth", true},
      {"http://127.0.0.1:" + std::to_string(other.Port()) + "/auth", false},
      {"http://localhost:" + port + "/auth", false},
      {"https://127.0.0.1:" + port + "/auth", false},
  };
  // The redirect comes after the challenge was answered, or before the
  // target challenges.
  for (const std::string start : {"/auth-then?", "/location?"}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(start + test.Target);
      const size_t before = Peer->Requests().size();
      const size_t otherBefore = other.Requests().size();
      // Sent is also the expected result, since "/auth" wants the credentials: the call can
      // succeed only where they were sent along.
      EXPECT_EQ(GetWithCredentials(start + test.Target), test.Sent) << Log;
      std::vector<std::string> requests = Peer->Requests();
      // Keeps just this round's requests from the shared peer, then adds those of the other peer,
      // so that a leak to either one is seen.
      requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
      const std::vector<std::string> elsewhere = other.Requests();
      requests.insert(requests.end(), elsewhere.begin() + static_cast<long>(otherBefore),
                      elsewhere.end());
      int sent = 0;
      // Only requests for "/auth" itself count. The first request may rightly carry the
      // credentials to "/auth-then?", and the full request line keeps it out.
      for (const std::string& target : requests)
        if (target.rfind("GET /auth HTTP/1.0\r\n", 0) == 0)
          sent += Occurrences(target, "Authorization: Basic dXNlcjpwYXNz\r\n");
      EXPECT_EQ(sent > 0, test.Sent);
    }
  }
}

TEST_F(HttpClientTest, CookiesOfAnAnswerGoWithTheRedirectedRequest) {
  const Url url(Peer->Url("/set-cookie").c_str());
  HttpRequest request(url, Network::HTTP_METHOD_GET | Network::HTTP_VERSION_1_0);
  HttpCookies cookies;
  ErrorCapture capture;
  EXPECT_TRUE(Client.Process(url, request, Response, cookies)) << capture.Text();
  // The caller's collection is filled by the exchange itself: it was empty at the start and holds
  // the one cookie of the first answer now.
  EXPECT_EQ(cookies.Count, 1);
  const std::vector<std::string> requests = NewRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Occurrences(requests[0], "Cookie"), 0);
  EXPECT_EQ(Occurrences(requests[1], "Cookie: session=42;\r\n"), 1);
}

TEST_F(HttpClientTest, BodiesThatEndEarlyOrNeverFail) {
  // The peer announces 10 bytes and sends 8 here. A body that ends early has to be a failure, not
  // a shorter success.
  EXPECT_FALSE(Get("/short"));
  EXPECT_TRUE(Logged(Log, "Response size did not match the content length, expected 10, "
                          "actual 8."))
      << Log;

  EXPECT_FALSE(Get("/chunked-cut"));
  EXPECT_TRUE(Logged(Log, "HttpClient::ProcessBody - Chunked body ended before its last chunk."))
      << Log;

  EXPECT_FALSE(Get("/silent"));
  EXPECT_TRUE(Logged(Log, "HttpClient::ProcessHeader - No data was received.")) << Log;
}

TEST_F(HttpClientTest, AChunkedAnswerEndsAtItsLastChunkWithItsFraming) {
  // The peer keeps the connection open after the last chunk.
  Response.Timeout = 30000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Get("/chunked")) << Log;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The body keeps the chunked form as received: each size line, the 5 and 6 bytes of data, and
  // the closing zero chunk. A caller that wants plain text has to decode it.
  EXPECT_EQ(Text(*Response.Body), "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
}

TEST_F(HttpClientTest, SizesThePeerControlsAreBounded) {
  // A length of 10^12 fails before anything is reserved for it.
  Response.Timeout = 30000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get("/huge"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Together with the time limit this shows that the announced length alone made the buffer grow
  // by no such amount: it stays under one MiB.
  EXPECT_LT(Response.Allocated, 1024 * 1024);
  EXPECT_TRUE(Logged(Log, "HttpClient::ProcessBody - Response body exceeds")) << Log;

  EXPECT_FALSE(Get("/endless-header"));
  EXPECT_TRUE(Logged(Log, "HttpClient::ProcessHeader - Header block exceeds 65536 bytes.")) << Log;
  // The header block is collected in Response too, so its size shows that reading stopped at the
  // limit.
  EXPECT_LE(Response.Size, HttpClient::LargestHeader);

  // Lowers the limit for this answer. The check below allows some overshoot past 100000, but less
  // than twice that size.
  Response.Maximum = 100000;
  EXPECT_FALSE(Get("/endless-body"));
  EXPECT_TRUE(Logged(Log, "Response size was outside the allowed tolerance.")) << Log;
  EXPECT_LT(Response.Size, 200000);
}

TEST_F(HttpClientTest, UnusableRedirectTargetsFailWithoutARequest) {
  // The targets fail for different reasons: a line break inside the location, a scheme of https,
  // no location at all, and an empty host.
  for (const std::string path :
       {"/location?/ok%0AX-Injected:%20yes", "/location?https://127.0.0.1/ok", "/no-location",
        "/location?http:///ok"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Get(path));
    EXPECT_TRUE(Logged(Log, "HttpClient::Process - Redirect location is missing or invalid."))
        << Log;
    // The one request is the one that was answered with the redirect; nothing may follow it to the
    // refused target.
    EXPECT_EQ(NewRequests().size(), 1u);
    // Moves the mark, so the next path again expects exactly one new request.
    Before = Peer->Requests().size();
  }
}

TEST_F(HttpClientTest, ARedirectToAnotherHostDropsTheAuthorization) {
  const Url url(Peer->Url("/to-localhost").c_str());
  HttpRequest request(url, Network::HTTP_METHOD_GET | Network::HTTP_VERSION_1_0);
  // This header is set by the caller and not made from stored credentials, so the client has to
  // take it out of the request itself when the host changes.
  request.Headers->Insert(System::Substring("Authorization"), System::Substring("Basic c2VjcmV0"));
  ErrorCapture capture;
  EXPECT_TRUE(Client.Process(url, request, Response)) << capture.Text();
  const std::vector<std::string> requests = NewRequests();
  // Both names lead to the same peer, so its list shows the request before the redirect and the
  // one after it.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Occurrences(requests[0], "Authorization: Basic c2VjcmV0\r\n"), 1);
  EXPECT_EQ(Occurrences(requests[1], "Authorization"), 0);
  EXPECT_NE(requests[1].find("Host: localhost:"), std::string::npos);
}

TEST_F(HttpClientTest, AKeptConnectionServesOnlyItsOwnPort) {
  PythonPeer other;
  ASSERT_NE(other.Port(), 0);
  // Leaves the client with a connection that the peer keeps open. The next request goes to the
  // same address, and only the port differs.
  ASSERT_TRUE(Get("/keep")) << Log;
  EXPECT_EQ(Text(*Response.Body), std::to_string(Peer->Port()));
  const Url url(other.Url("/keep").c_str());
  HttpRequest request(url, Network::HTTP_METHOD_GET | Network::HTTP_VERSION_1_1);
  ErrorCapture capture;
  EXPECT_TRUE(Client.Process(url, request, Response)) << capture.Text();
  EXPECT_EQ(Text(*Response.Body), std::to_string(other.Port()));
  // The other peer must have read the request itself; the port in the body alone would not show
  // how many were sent.
  EXPECT_EQ(other.Requests().size(), 1u);
}

TEST_F(HttpClientTest, ProcessHeadReadsTheHeaderBlockOnly) {
  Response.Timeout = 30000;
  const Url url(Peer->Url("/head").c_str());
  ErrorCapture capture;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Client.ProcessHead(url, Response));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The answer announces 100 bytes, but an answer to HEAD has no body. Waiting for them would run
  // into the 30 second timeout.
  EXPECT_EQ(Text(*Response.ContentLength), "100");
  ASSERT_EQ(NewRequests().size(), 1u);
  EXPECT_EQ(NewRequests()[0].substr(0, 22), "HEAD /head HTTP/1.0\r\nH");

  HttpRequest get(url, Network::HTTP_METHOD_GET | Network::HTTP_VERSION_1_0);
  // The method is checked before anything is sent, so the count of requests stays at one.
  EXPECT_FALSE(Client.ProcessHead(url, get, Response));
  EXPECT_TRUE(Logged(capture.Text(), "HttpClient::ProcessHead - The request method must be HEAD."));
  EXPECT_EQ(NewRequests().size(), 1u);
}

TEST_F(HttpClientTest, ExistsAnswersWhetherTheServerSaysOk) {
  ErrorCapture capture;
  EXPECT_TRUE(Client.Exists(Url(Peer->Url("/ok").c_str())));
  EXPECT_FALSE(Client.Exists(Url(Peer->Url("/status/404").c_str())));
  // The result is just true or false; the status code is found only in the log.
  EXPECT_TRUE(Logged(capture.Text(), "HttpClient::Exists - HTTP request failed. Status code [404]"));
}

TEST_F(HttpClientTest, ProcessTextTakesOnlyTextContent) {
  {
    // Each part has a capture of its own, so that a message from one call cannot satisfy the check
    // of another.
    ErrorCapture capture;
    EXPECT_TRUE(Client.ProcessText(Url(Peer->Url("/ok").c_str()), Response)) << capture.Text();
    EXPECT_EQ(Text(*Response.Body), "hello");
  }
  {
    ErrorCapture capture;
    EXPECT_FALSE(Client.ProcessText(Url(Peer->Url("/json").c_str()), Response));
    EXPECT_TRUE(Logged(capture.Text(), "HttpClient::ProcessText - Closing request, content "
                                       "type was not text or header was too large."));
  }
  // Its redirects go through the same checks: a lone LF in the "Location"
  // never reaches the peer as a header line of its own.
  ErrorCapture capture;
  EXPECT_FALSE(Client.ProcessText(Url(Peer->Url("/location?/ok%0AX-Injected:%20yes").c_str()),
                                  Response));
  EXPECT_TRUE(Logged(capture.Text(),
                     "HttpClient::ProcessText - Redirect location is missing or invalid."));
  // Goes through all requests the shared peer has read, those of earlier tests included, so the
  // rule is checked for them as well.
  for (const std::string& request : Peer->Requests())
    EXPECT_EQ(request.find("\nX-Injected"), std::string::npos);
}

TEST(HttpClientPeers, KeepAliveFromPythonsHttpServerCompletesAtOnce) {
  TemporaryFolder folder;
  folder.Write("page.txt", "served");
  PythonPeer server(folder.Path(), "HTTP/1.1");
  ASSERT_NE(server.Port(), 0);
  const Url url(server.Url("/page.txt").c_str());
  // Client and response are fresh and keep their default settings, as this test stands outside the
  // fixture. Both sides speak HTTP/1.1, so the answer has to end without the server closing the
  // connection.
  HttpRequest request(url, Network::HTTP_METHOD_GET | Network::HTTP_VERSION_1_1);
  HttpResponse response;
  HttpClient client;
  ErrorCapture capture;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.Process(url, request, response)) << capture.Text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(Text(*response.Body), "served");
}

} // namespace
} // namespace Sorrel::Test
