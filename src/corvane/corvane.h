#pragma once

// Corvane: the C interface of the desktop adapter.
//
// A program that does not link the adapter's classes drives it through these
// functions. They are grouped in families by prefix, one section each below:
// connections (corvane_conn_), and, as they are added, tasks, the bus,
// events, windows, notifications and services.
//
// The header compiles as C (C99 and later) and as C++. Every function has C
// linkage; the library exports these and keeps its class interface as well.
//
// Rules for every family:
//
//  - Handles are opaque pointers. Each is made by its family's create call,
//    belongs to the caller, and is freed by the same family's destroy call,
//    exactly once. Handles made from another handle (a bus from a
//    connection, say) are destroyed before it.
//  - A null handle is a harmless no-op: the function does nothing and
//    answers 0 or NULL.
//  - Texts given to a function are copied before it returns; the caller
//    keeps ownership of its own. Texts handed to a callback are valid only
//    during the call.
//  - A context is the caller's pointer-sized value, stored as given and
//    handed back unchanged; the library never reads what it points to.
//  - Callbacks run on the library's threads (each family says which). They
//    must be safe to call there, must return, and must not destroy their
//    own handle.

#include <stdint.h>

#if defined(__GNUC__)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Connections
//
// A connection handle owns one connection to the desktop runtime: the
// WebSocket to the runtime's endpoint on this machine and the file-token
// authorisation that must succeed before the runtime takes requests.
//
//   corvane_conn* conn = corvane_conn_create("my-app-uuid", "", 9696, &state);
//   corvane_conn_status(conn, on_status);   // optional
//   corvane_conn_listen(conn, on_traffic);  // optional
//   corvane_conn_connect(conn);             // outcome: on_status, READY or ERROR
//   corvane_conn_start(conn);               // or call corvane_conn_poll often
//   ...
//   corvane_conn_stop(conn);
//   corvane_conn_join(conn);
//   corvane_conn_destroy(conn);
//
// Received texts are handled by receive steps, which run either on the
// handle's listen thread (corvane_conn_start) or on the thread that calls
// corvane_conn_poll. Every callback of the other families that reacts to
// something received runs on that thread too.
// ---------------------------------------------------------------------------

typedef struct corvane_conn corvane_conn;

// The statuses a connection passes through.
enum {
  CORVANE_CONN_NONE = 0,    // made, never connected
  CORVANE_CONN_CONNECT = 1, // connected, authorisation in progress
  CORVANE_CONN_READY = 2,   // authorised: requests are sent
  CORVANE_CONN_CLOSED = 3,  // the connection was closed
  CORVANE_CONN_ERROR = 4,   // the connection or its authorisation failed
};

// The direction of a text handed to a traffic function.
enum {
  CORVANE_CONN_SENT = 0,     // a request was handed to the connection
  CORVANE_CONN_RECEIVED = 1, // a text came from the runtime
};

// Told each change of a connection's status (one of CORVANE_CONN_NONE to
// CORVANE_CONN_ERROR); a status is told once, however often it is set. Its
// answer is ignored.
//
// Thread: CONNECT on the thread in corvane_conn_connect; READY or ERROR at
// the end of the authorisation, on the library's authorisation thread;
// CLOSED or ERROR later on the thread of the receive step that finds the
// connection ended (see corvane_conn_connect for a repeated connect).
// It must not call corvane_conn_connect, corvane_conn_join or
// corvane_conn_destroy on its handle.
typedef int (*corvane_conn_status_fn)(corvane_conn* conn, int status);

// Shown every text the connection receives (direction CORVANE_CONN_RECEIVED)
// and every request it sends (CORVANE_CONN_SENT): `length` bytes at
// `bytes`, valid only during the call. For a received text the answer is a
// verdict: with its lowest bit set the text goes on to the families that
// listen (bus, events, windows, notifications); with it clear they never
// see it. The answer for a sent request is ignored.
//
// Thread: received texts on the thread of the receive step (the listen
// thread, or the caller of corvane_conn_poll, or the caller of a repeated
// corvane_conn_connect); sent requests on the thread that sends. It must not
// call corvane_conn_connect, corvane_conn_join or corvane_conn_destroy on
// its handle.
typedef int (*corvane_conn_traffic_fn)(corvane_conn* conn, int direction, const char* bytes,
                                       int length);

// A new handle for a connection to `host` at `port` under the application
// uuid `name`, with the caller's context. Nothing is opened yet. An empty or
// NULL host means "127.0.0.1"; a NULL name is the empty name. No callback is
// set. Never NULL.
CORVANE_API corvane_conn* corvane_conn_create(const char* name, const char* host, int port,
                                              void* context);

// Destroys the handle and its connection: a listen thread still running is
// stopped and joined, an authorisation still running is ended, and the
// connection is closed. No callback is called during or after it. Answers
// the handle's former value as a number (it no longer names a handle), or 0
// for NULL. Handles of other families made from this one must be destroyed
// first.
CORVANE_API uintptr_t corvane_conn_destroy(corvane_conn* conn);

// The context given to corvane_conn_create, unchanged; NULL for a NULL
// handle.
CORVANE_API void* corvane_conn_context(corvane_conn* conn);

// Sets the status function; NULL removes it. Answers the handle (NULL for a
// NULL handle). Set it before corvane_conn_connect to be told CONNECT.
CORVANE_API corvane_conn* corvane_conn_status(corvane_conn* conn, corvane_conn_status_fn function);

// Sets the traffic function; NULL removes it, and then every received text
// goes on to the listening families. Answers the handle (NULL for a NULL
// handle).
CORVANE_API corvane_conn* corvane_conn_listen(corvane_conn* conn,
                                              corvane_conn_traffic_fn function);

// Connects and starts the authorisation. On return the status is CONNECT,
// and the status function learns the outcome, READY or ERROR, from the
// authorisation thread (within 30 seconds). When the runtime's endpoint
// cannot be reached, or the name could not stand inside a JSON string
// (a bare quotation mark, a backslash that starts no escape, a control
// character), nothing is told, the status stays as it was and an error line
// says why.
//
// Connecting a handle that was connected before first ends that
// connection: an authorisation still running ends in ERROR, texts received
// and not yet handled are handed over on this thread (the traffic function,
// then the families), and a READY connection becomes CLOSED; requests that
// were not yet written are dropped.
//
// Always answers 0; the status function reports the outcome.
CORVANE_API int corvane_conn_connect(corvane_conn* conn);

// Starts the listen thread, which runs receive steps until
// corvane_conn_stop; an idle listen thread sleeps. Nothing when it runs
// already. 0.
CORVANE_API int corvane_conn_start(corvane_conn* conn);

// Asks the listen thread to end: it ends at once when it waits, else after
// the texts it is handling. Does not wait for it (corvane_conn_join does).
// 0.
CORVANE_API int corvane_conn_stop(corvane_conn* conn);

// Waits without limit for the listen thread to end; returns at once when
// none was started. Call it after corvane_conn_stop, never from a callback
// of the handle. 0.
CORVANE_API int corvane_conn_join(corvane_conn* conn);

// Runs one receive step on the calling thread: handles every text received
// so far, without waiting, and tells a connection that ended (CLOSED or
// ERROR). While the authorisation runs it handles nothing. When another
// thread is inside corvane_conn_poll on the same handle it returns at once.
// Safe from any thread. 0.
CORVANE_API int corvane_conn_poll(corvane_conn* conn);

#ifdef __cplusplus
} // extern "C"
#endif
