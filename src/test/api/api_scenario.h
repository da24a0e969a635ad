#pragma once

// ApiTest: the C-interface scenario. Through the exported C functions it
// connects as "test-bus" (status and traffic told to ConnCallbacks),
// subscribes to the bus topic "onSelect" of the application "grid" (told to
// BusCallbacks::Message), and then polls the connection every 100 ms.
// ConnCallbacks::Listener withholds every received text from the bus, so
// the subscription never hears a message.
//
//   ApiTest();                           // 127.0.0.1:9696, for ever
//   ApiTest("127.0.0.1", port, 10);      // ten polls, then it tears down
//
// Results are not checked: the callbacks and the library's lines tell what
// happened.

#include <cstdint>

namespace Corvane::Test {

// At 127.0.0.1, port 9696; polls for ever.
void ApiTest();
// At the host and port, for `polls` polls (for ever when negative); then
// the bus handle and the connection handle are destroyed.
void ApiTest(const char* host, int port, int32_t polls);

} // namespace Corvane::Test
