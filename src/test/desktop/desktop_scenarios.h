#pragma once

// The class-interface scenarios. Each connects a Connection named
// "corvane-desktop" with a DesktopListener (file-token authorisation), works
// it on the caller's thread and destroys what it made in the reverse order,
// providers before their connection:
//
//   ConnectTest     a WindowService keeps the connection alive and works a
//                   window; never returns.
//   NotificationTest  shows a notification with a consumer registered for
//                   "error", "message" and "close", then sends it "Hello
//                   World" ten times, five seconds apart.
//   SystemTest      asks the six system queries one after the other and
//                   prints each answer, then "disconnected".
//
// The forms without arguments reach the runtime at 127.0.0.1, port 9696;
// the others take the host and port, and the bounded ones the passes and
// the pause (milliseconds) as well. A runtime that cannot be reached shows
// as the connection's error line; the queries then print empty answers.

#include <cstdint>

namespace Corvane::Test {

void ConnectTest();
// The WindowService runs `passes` passes of `pause` ms (for ever when
// negative) before everything is destroyed.
void ConnectTest(const char* host, int32_t port, int32_t passes, int32_t pause);

// Ten messages, 5000 ms apart.
void NotificationTest();
void NotificationTest(const char* host, int32_t port, int32_t passes, int32_t pause);

void SystemTest();
void SystemTest(const char* host, int32_t port);

} // namespace Corvane::Test
