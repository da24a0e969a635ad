#include "support/http_exchange.h"

#include <gtest/gtest.h>

namespace Sorrel::Test {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

} // namespace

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
