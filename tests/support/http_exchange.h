#pragma once

// One HTTP/1.0 exchange with a server on the loopback, and the checks every
// answer of the file servers must pass.

#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"

#include <string>

namespace Sorrel::Test {

// Sends the bytes and answers everything received until the server closes
// (each wait 5 s at most).
std::string Exchange(const Network::Address& server, const std::string& request);
// Everything received until the peer closes.
std::string ReceiveAll(Network::Socket& client);
// The body, after checking the headers every answer carries: one "Server:
// Sorrel 3.14159", one "Connection: close" and the body's length.
std::string BodyOf(const std::string& answer);

} // namespace Sorrel::Test
