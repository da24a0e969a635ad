/*
 * Drives one connection through the C functions on the caller's thread, from creation through a
 * polling loop to teardown.
 */
#include "test/api/api_scenario.h"

#include "test/api/api_callbacks.h"

#include "corvane/corvane.h"

#include "sorrel/platform/thread.h"

using Sorrel::System::Thread;

namespace Corvane::Test {

void ApiTest() { ApiTest("127.0.0.1", 9696, -1); }

void ApiTest(const char* host, int port, int32_t polls) {
  corvane_conn* conn = corvane_conn_create("test-bus", host, port, nullptr);
  // Both callbacks are set before connecting, so that they are in place for what connecting itself
  // reports.
  corvane_conn_listen(conn, &ConnCallbacks::Listener);
  corvane_conn_status(conn, &ConnCallbacks::Status);
  corvane_conn_connect(conn);
  corvane_bus* bus = corvane_bus_create(conn, nullptr);
  corvane_bus_subscribe(bus, "grid", "onSelect", &BusCallbacks::Message);
  for (int32_t poll = 0; polls < 0 || poll < polls; ++poll) {
    corvane_conn_poll(conn);
    Thread::Sleep(100);
  }
  // The bus was created on the connection, so it goes first.
  corvane_bus_destroy(bus);
  corvane_conn_destroy(conn);
}

} // namespace Corvane::Test
