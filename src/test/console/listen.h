#pragma once

// ListenTest: a TCP listen check. It binds 127.0.0.1 at the port, and
// while the socket listens, accepts one connection after another and prints
// "Connection from: %s" with each peer's dotted address on the standard
// output, closing each at once. It returns when listening fails, at once
// when the port cannot be bound (the socket's lines say why).
//
//   ListenTest();             // port 9696, until listening fails
//   ListenTest(port, 2);      // returns after the second connection

#include <cstdint>

namespace Corvane::Test {

// At port 9696, with no limit.
void ListenTest();
// At the port, for at most `connections` connections (no limit when
// negative).
void ListenTest(uint16_t port, int32_t connections);

} // namespace Corvane::Test
