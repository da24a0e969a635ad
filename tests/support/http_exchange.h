#pragma once

// One HTTP/1.0 exchange with a server on the loopback, and the checks every
// answer of the file servers must pass.

#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"

#include <string>
#include <vector>

namespace Sorrel::Test {

// Sends the bytes and answers everything received until the server closes
// (each wait 5 s at most).
std::string Exchange(const Network::Address& server, const std::string& request);
// Everything received until the peer closes.
std::string ReceiveAll(Network::Socket& client);
// The body, after checking the headers every answer carries: one "Server:
// Sorrel 3.14159", one "Connection: close" and the body's length.
std::string BodyOf(const std::string& answer);

// A request and the answer it must get.
struct HttpCase {
  const char* Request;
  const char* Status; // the whole status line without its CR LF
  const char* Type;   // null: no Content-Type
  std::string Body;
};
// Exchanges each case's request and checks its answer.
void ExpectAnswers(const Network::Address& server, const std::vector<HttpCase>& cases);
// Sends the request one byte every 200 ms until an answer arrives; the
// answer, empty when none came.
std::string SlowExchange(const Network::Address& server, const std::string& request);
// Twenty clients connect and send the request at once; each must get the body.
void ExpectConcurrentAnswers(const Network::Address& server, const std::string& request,
                             const std::string& body);

} // namespace Sorrel::Test
