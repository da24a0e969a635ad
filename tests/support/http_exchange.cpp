/*
 * These helpers drive a file server through raw sockets or curl processes and check its answers
 * with gtest. Both ways end in the same check of status line, type and body, and the body is cut
 * out by a function that also verifies the common headers. Tests first write a folder tree, then
 * run tables of cases over it, and finally probe for paths that escape the served folder and for
 * behaviour under slow or simultaneous clients.
 */
#include "support/http_exchange.h"

#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace Sorrel::Test {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character on, so overlapping matches count as well.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

void ExpectAnswer(const std::string& answer, const char* status, const char* type,
                  const std::string& body) {
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(answer.rfind(std::string(status) + "\r\n", 0), 0u) << answer;
  EXPECT_EQ(BodyOf(answer), body);
  EXPECT_EQ(answer.find("Content-Type:") != std::string::npos, type != nullptr);
  if (type) {
    EXPECT_NE(answer.find(std::string("Content-Type: ") + type + "\r\n"), std::string::npos);
  }
}

// curl's command line for the target on the server.
std::vector<std::string> CurlArguments(const Network::Address& server, const std::string& target,
                                       const std::vector<std::string>& options) {
  // Including the headers in the output lets curl's answers go through the same checks as those
  // read from a socket.
  std::vector<std::string> arguments = {"curl", "--silent", "--include", "--noproxy", "*",
                                        "--max-time", "10"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("http://127.0.0.1:" + std::to_string(server.Port()) + target);
  return arguments;
}

} // namespace

// The length is given because the data holds zero bytes, at which a plain literal would end.
const std::string Jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\xFF\xD9", 14);

const std::string Large = [] {
  std::string bytes(300 * 1024, '\0');
  // Since 31 * 256 is a multiple of 256, the first term alone would repeat every 256 bytes. The
  // second breaks that: byte 0 is 0 and byte 256 is 1, so a block sent twice or out of place
  // changes the comparison.
  for (size_t at = 0; at < bytes.size(); ++at)
    bytes[at] = static_cast<char>(at * 31 + at / 251);
  return bytes;
}();

void WriteServedTree(const TemporaryFolder& root, const std::string& served) {
  std::filesystem::create_directories(root / "site/web");
  std::filesystem::create_directories(root / (served + "/sub"));
  std::filesystem::create_directories(root / (served + "/zdir"));
  const size_t slash = served.rfind('/');
  // The second entry is the parent with its slash: "site/files" gives "site/". Without a slash it
  // is empty, and the root's files are simply written twice.
  for (const std::string& above : {std::string(), served.substr(0, slash == std::string::npos ? 0 : slash + 1)}) {
    root.Write(above + "index.html", "SENTINEL");
    root.Write(above + "x", "SENTINEL");
  }
  root.Write("site/web/404error.html", "<p>missing</p>");
  root.Write("site/web/400error.html", "<p>bad</p>");
  root.Write("site/web/browse.html", "<h1><hv:path/></h1><table><hv:listing/></table>");
  root.Write(served + "/a.html", "<p>a</p>");
  root.Write(served + "/pic.jpg", Jpeg);
  root.Write(served + "/data.xyz", "xyz");
  root.Write(served + "/large.xyz", Large);
  root.Write(served + "/a\"<b>&.txt", "odd");
  root.Write(served + "/sub/index.html", "<p>sub</p>");
  // Opening a named pipe for reading normally blocks until a writer comes. None does here, so a
  // server that opens it like a file would hang instead of answering 404.
  ASSERT_EQ(std::system(("mkfifo '" + (root / (served + "/pipe")) + "'").c_str()), 0);
}

void ExpectConfined(const Network::Address& server, const TemporaryFolder& root) {
  // The removal must precede the clock reading, because it changes the folder's own write time,
  // which is checked below. It also shows whether a server creates the page when it looks for it.
  std::filesystem::remove(root / "site/web/404error.html");
  const auto before = std::filesystem::file_time_type::clock::now();
  for (const char* target : {"/..", "/a/../..", "/./../x", "/sub/../../x", "/../index.html"}) {
    SCOPED_TRACE(target);
    // Without this option curl would resolve the ".." parts itself, and the server would not see
    // them.
    const ProgramRun run = Curl(server, target, {"--path-as-is"});
    EXPECT_EQ(run.Status, 0);
    // An empty answer would pass the sentinel check without proving anything.
    EXPECT_FALSE(run.Output.empty());
    EXPECT_EQ(run.Output.find("SENTINEL"), std::string::npos) << run.Output;
  }
  EXPECT_NE(Curl(server, "/gone").Output.find("404 Not Found"), std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
    EXPECT_LT(entry.last_write_time(), before) << entry.path();
  }
  EXPECT_FALSE(std::filesystem::exists(root / "site/web/404error.html"));
}

std::string Exchange(const Network::Address& server, const std::string& request) {
  Network::Socket client;
  // A gtest ASSERT can't be used in a function that returns a value, so a failed connection is
  // recorded and the exchange goes on.
  EXPECT_TRUE(client.Connect(server));
  client.SendAll(request.data(), static_cast<int>(request.size()), 5000);
  return ReceiveAll(client);
}

std::string ReceiveAll(Network::Socket& client) {
  std::string answer;
  char chunk[65536];
  // A result of zero or less ends the loop, so a failed wait looks like a close here. A body cut
  // short that way is caught by the Content-Length check.
  for (int received; (received = client.Receive(chunk, sizeof chunk, 5000)) > 0;)
    answer.append(chunk, static_cast<size_t>(received));
  return answer;
}

std::string BodyOf(const std::string& answer) {
  const size_t end = answer.find("\r\n\r\n");
  EXPECT_NE(end, std::string::npos) << answer;
  if (end == std::string::npos)
    return "";
  // The head keeps the line feed of its last header, so each header can be searched for with its
  // CR LF, wherever it stands.
  const std::string head = answer.substr(0, end + 2);
  const std::string body = answer.substr(end + 4);
  EXPECT_EQ(Occurrences(head, "Server: Sorrel 3.14159\r\n"), 1u) << head;
  EXPECT_EQ(Occurrences(head, "Connection: close\r\n"), 1u) << head;
  EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << head;
  return body;
}

void ExpectAnswers(const Network::Address& server, const std::vector<HttpCase>& cases) {
  for (const HttpCase& c : cases) {
    SCOPED_TRACE(c.Request);
    ExpectAnswer(Exchange(server, c.Request), c.Status, c.Type, c.Body);
  }
}

ProgramRun Curl(const Network::Address& server, const std::string& target,
                const std::vector<std::string>& options) {
  return RunProgram(CurlArguments(server, target, options), 15000);
}

void ExpectCurlAnswers(const Network::Address& server, const std::vector<CurlCase>& cases) {
  for (const CurlCase& c : cases) {
    SCOPED_TRACE(c.Target);
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = Curl(server, c.Target, c.Options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(run.Status, 0);
    ExpectAnswer(run.Output, c.Status, c.Type, c.Body);
  }
}

std::vector<CurlCase> CurlCases(const CurlCase& absoluteForm) {
  // The blank in "GAR BAGE" gives the request line one word too many. The huge Content-Length does
  // not fit in 32 bits and no such body is sent, so the server must refuse at once rather than
  // wait for it.
  return {
      {{}, "/missing.html", "HTTP/1.0 404 Not Found", "text/html", "<p>missing</p>"},
      {{"--request", "GAR BAGE"}, "/a.html", "HTTP/1.0 400 Bad Request", "text/html", "<p>bad</p>"},
      {{}, "/sub/", "HTTP/1.0 200 OK", "text/html", "<p>sub</p>"},
      {{}, "/a.html?x=1", "HTTP/1.0 200 OK", "text/html", "<p>a</p>"},
      {{}, "/pic.jpg", "HTTP/1.0 200 OK", "image/jpeg", Jpeg},
      {{}, "/data.xyz", "HTTP/1.0 200 OK", nullptr, "xyz"},
      {{}, "/large.xyz", "HTTP/1.0 200 OK", nullptr, Large},
      {{}, "/pipe", "HTTP/1.0 404 Not Found", "text/html", "<p>missing</p>"},
      {{"--request", "POST", "--header", "Content-Length: 1000000000000"}, "/a.html",
       "HTTP/1.0 400 Bad Request", "text/html", "<p>bad</p>"},
      absoluteForm,
  };
}

void ExpectConcurrentCurlAnswers(const Network::Address& server, const std::string& target,
                                 size_t size) {
  // The body is discarded and curl prints only the status and byte count, such as "200 307200" for
  // the large file, so twenty runs leave little output to collect.
  const std::vector<std::string> arguments = CurlArguments(
      server, target, {"--output", "/dev/null", "--write-out", "%{http_code} %{size_download}"});
  int children[20];
  int outputs[20];
  // All runs are started before the first is awaited; finishing each in turn would remove the
  // overlap being tested.
  for (int run = 0; run < 20; ++run)
    children[run] = StartProgram(arguments, true, outputs[run]);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    const ProgramRun finished =
        children[run] > 0 ? FinishProgram(children[run], outputs[run], 15000) : ProgramRun();
    EXPECT_EQ(finished.Status, 0);
    EXPECT_EQ(finished.Output, "200 " + std::to_string(size));
  }
}

std::string SlowExchange(const Network::Address& server, const std::string& request) {
  Network::Socket client;
  EXPECT_TRUE(client.Connect(server));
  std::string answer;
  for (size_t at = 0; at < request.size() && answer.empty(); ++at) {
    client.Send(request.data() + at, 1, 1000);
    // This wait is both the pause between bytes and the check for an early answer, so a request of
    // 50 bytes takes about 10 s. If the peer closes without sending anything, the answer stays
    // empty and the loop goes on to the next byte.
    if (client.IsReadable(200))
      answer = ReceiveAll(client);
  }
  return answer;
}

void ExpectConcurrentAnswers(const Network::Address& server, const std::string& request,
                             const std::string& body) {
  Network::Socket clients[20];
  // Every request is sent before any answer is read, so the server holds many open connections at
  // the same time.
  for (Network::Socket& client : clients) {
    ASSERT_TRUE(client.Connect(server));
    client.SendAll(request.data(), static_cast<int>(request.size()), 5000);
  }
  for (Network::Socket& client : clients)
    EXPECT_EQ(BodyOf(ReceiveAll(client)), body);
}

} // namespace Sorrel::Test
