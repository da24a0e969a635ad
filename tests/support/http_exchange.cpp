#include "support/http_exchange.h"

#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace Sorrel::Test {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

} // namespace

const std::string Jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\xFF\xD9", 14);

void WriteServedTree(const TemporaryFolder& root, const std::string& served) {
  std::filesystem::create_directories(root / "site/web");
  std::filesystem::create_directories(root / (served + "/sub"));
  std::filesystem::create_directories(root / (served + "/zdir"));
  const size_t slash = served.rfind('/');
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
  root.Write(served + "/a\"<b>&.txt", "odd");
  root.Write(served + "/sub/index.html", "<p>sub</p>");
  ASSERT_EQ(std::system(("mkfifo '" + (root / (served + "/pipe")) + "'").c_str()), 0);
}

void ExpectConfined(const Network::Address& server, const TemporaryFolder& root) {
  std::filesystem::remove(root / "site/web/404error.html");
  const auto before = std::filesystem::file_time_type::clock::now();
  for (const char* target : {"/..", "/a/../..", "/./../x", "/sub/../../x", "/../index.html"}) {
    SCOPED_TRACE(target);
    const std::string answer = Exchange(server, std::string("GET ") + target + " HTTP/1.0\r\n\r\n");
    EXPECT_FALSE(answer.empty());
    EXPECT_EQ(answer.find("SENTINEL"), std::string::npos) << answer;
  }
  EXPECT_NE(Exchange(server, "GET /gone HTTP/1.0\r\n\r\n").find("404 Not Found"), std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
    EXPECT_LT(entry.last_write_time(), before) << entry.path();
  }
  EXPECT_FALSE(std::filesystem::exists(root / "site/web/404error.html"));
}

std::string Exchange(const Network::Address& server, const std::string& request) {
  Network::Socket client;
  EXPECT_TRUE(client.Connect(server));
  client.SendAll(request.data(), static_cast<int>(request.size()), 5000);
  return ReceiveAll(client);
}

std::string ReceiveAll(Network::Socket& client) {
  std::string answer;
  char chunk[65536];
  for (int received; (received = client.Receive(chunk, sizeof chunk, 5000)) > 0;)
    answer.append(chunk, static_cast<size_t>(received));
  return answer;
}

std::string BodyOf(const std::string& answer) {
  const size_t end = answer.find("\r\n\r\n");
  EXPECT_NE(end, std::string::npos) << answer;
  if (end == std::string::npos)
    return "";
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
    const std::string answer = Exchange(server, c.Request);
    EXPECT_EQ(answer.rfind(std::string(c.Status) + "\r\n", 0), 0u) << answer;
    EXPECT_EQ(BodyOf(answer), c.Body);
    EXPECT_EQ(answer.find("Content-Type:") != std::string::npos, c.Type != nullptr);
    if (c.Type) {
      EXPECT_NE(answer.find(std::string("Content-Type: ") + c.Type + "\r\n"), std::string::npos);
    }
  }
}

std::string SlowExchange(const Network::Address& server, const std::string& request) {
  Network::Socket client;
  EXPECT_TRUE(client.Connect(server));
  std::string answer;
  for (size_t at = 0; at < request.size() && answer.empty(); ++at) {
    client.Send(request.data() + at, 1, 1000);
    if (client.IsReadable(200))
      answer = ReceiveAll(client);
  }
  return answer;
}

void ExpectConcurrentAnswers(const Network::Address& server, const std::string& request,
                             const std::string& body) {
  Network::Socket clients[20];
  for (Network::Socket& client : clients) {
    ASSERT_TRUE(client.Connect(server));
    client.SendAll(request.data(), static_cast<int>(request.size()), 5000);
  }
  for (Network::Socket& client : clients)
    EXPECT_EQ(BodyOf(ReceiveAll(client)), body);
}

} // namespace Sorrel::Test
