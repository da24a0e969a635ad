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

} // namespace Sorrel::Test
