#pragma once

// corvane_conn: the handle behind the connection family of the C interface
// (corvane/corvane.h).
//
// It owns one Connection, created with it and destroyed with it, and is a
// listener of that connection from its first corvane_conn_connect on: it
// forwards the status and the traffic to the caller's two C functions.
// The other families of the C interface reach the connection through it,
// and the window and notification families make their task handles with
// its TaskManager.
//
// The two functions may be set while the connection runs, so they are held
// in atomics; a listener call uses the function it finds at that moment.

#include "corvane/connection.h"
#include "corvane/corvane.h"
#include "corvane/corvane_task.h"

#include <atomic>

struct corvane_conn : public Corvane::Desktop::ConnectionListener, public TaskManager {
  // A new Connection from the name, host and port; NULL texts count as
  // empty ones, and an empty host becomes "127.0.0.1".
  corvane_conn(const char* name, const char* host, int port, void* context);
  // Deletes the task handles still held, then destroys the Connection
  // without telling the caller's functions anything more.
  ~corvane_conn() override;
  corvane_conn(const corvane_conn&) = delete;
  corvane_conn& operator=(const corvane_conn&) = delete;

  // Calls the status function with the status, when one is set.
  void OnState(int32_t status) override;
  // Calls the traffic function with CORVANE_CONN_RECEIVED and answers its
  // verdict; 1 (let the text through) when none is set.
  int32_t OnRead(const Sorrel::System::String& text) override;
  // Calls the traffic function with CORVANE_CONN_SENT, when one is set.
  void OnWrite(const Sorrel::System::String& text) override;

  Corvane::Desktop::Connection* const Connection;
  void* const Context;
  std::atomic<corvane_conn_status_fn> StatusCallback{nullptr};
  std::atomic<corvane_conn_traffic_fn> ListenCallback{nullptr};
};
