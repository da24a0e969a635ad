/*
 * Puts a C interface over a Connection that the handle creates, owns and deletes. Calls from C are
 * forwarded to the Connection, while state changes and traffic come back through the handle's On
 * methods, which pass them to the caller's functions if set. Those functions can be set, replaced
 * or cleared at any time on a living handle.
 */
#include "corvane/corvane_conn.h"

using Sorrel::System::String;

namespace {

// The traffic function's view of a text.
int Traffic(corvane_conn_traffic_fn function, corvane_conn* conn, int direction,
            const String& text) {
  // The text is passed with its size, and empty data becomes "" so the function never gets a null
  // pointer.
  return function(conn, direction, text.Data ? text.Data : "", text.Size);
}

} // namespace

// A null name or host is turned into an empty text before a String is built from it.
corvane_conn::corvane_conn(const char* name, const char* host, int port, void* context)
    : Connection(new Corvane::Desktop::Connection(String(name ? name : ""), String(host ? host : ""),
                                                  port)),
      Context(context) {}

corvane_conn::~corvane_conn() {
  // The connection's last words (an authorisation ended by the destruction)
  // would reach a caller that is taking its handle apart.
  StatusCallback = nullptr;
  ListenCallback = nullptr;
  // A never-run task among the handles runs as it is released, and must
  // still find its connection.
  DestroyAll();
  delete Connection;
}

void corvane_conn::OnState(int32_t status) {
  if (corvane_conn_status_fn function = StatusCallback.load())
    function(this, status);
}

int32_t corvane_conn::OnRead(const String& text) {
  corvane_conn_traffic_fn function = ListenCallback.load();
  // Without a function the answer is 1; with one, its own answer is returned unchanged.
  return function ? Traffic(function, this, CORVANE_CONN_RECEIVED, text) : 1;
}

void corvane_conn::OnWrite(const String& text) {
  // Unlike for received text, the function's answer is dropped here.
  if (corvane_conn_traffic_fn function = ListenCallback.load())
    Traffic(function, this, CORVANE_CONN_SENT, text);
}

extern "C" {

corvane_conn* corvane_conn_create(const char* name, const char* host, int port, void* context) {
  return new corvane_conn(name, host, port, context);
}

uintptr_t corvane_conn_destroy(corvane_conn* conn) {
  // The number is taken before the delete, since a pointer's value may not be relied on
  // afterwards. It only identifies the former handle and must not be turned back into one for use.
  const auto value = reinterpret_cast<uintptr_t>(conn);
  delete conn;
  return value;
}

void* corvane_conn_context(corvane_conn* conn) { return conn ? conn->Context : nullptr; }

corvane_conn* corvane_conn_status(corvane_conn* conn, corvane_conn_status_fn function) {
  // A null function switches the status calls off. The handle is returned, null included, so calls
  // can be chained.
  if (conn)
    conn->StatusCallback = function;
  return conn;
}

corvane_conn* corvane_conn_listen(corvane_conn* conn, corvane_conn_traffic_fn function) {
  if (conn)
    conn->ListenCallback = function;
  return conn;
}

// The 0 comes back for a null handle too, so it tells nothing about the outcome; the same holds
// for start, stop, join and poll.
int corvane_conn_connect(corvane_conn* conn) {
  if (conn)
    conn->Connection->Connect(conn, String("file-token"));
  return 0;
}

int corvane_conn_start(corvane_conn* conn) {
  if (conn)
    conn->Connection->Start();
  return 0;
}

int corvane_conn_stop(corvane_conn* conn) {
  if (conn)
    conn->Connection->Stop();
  return 0;
}

int corvane_conn_join(corvane_conn* conn) {
  if (conn)
    conn->Connection->Join();
  return 0;
}

int corvane_conn_poll(corvane_conn* conn) {
  if (conn)
    conn->Connection->Poll(0);
  return 0;
}

} // extern "C"
