#pragma once

// Corvane: the C interface of the desktop adapter.
//
// A program that does not link the adapter's classes drives it through these
// functions. They are grouped in families by prefix, one section each below:
// connections (corvane_conn_), services (corvane_service_), tasks
// (corvane_task_), the bus (corvane_bus_), events (corvane_event_), windows
// (corvane_win_) and notifications (corvane_notify_).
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
//    answers 0 or NULL (or -1 where its family says so).
//  - Texts given to a function are copied before it returns; the caller
//    keeps ownership of its own. Texts handed to a callback are valid only
//    during the call.
//  - A text that goes into a request (a name, uuid, topic, message or url)
//    is written into a JSON string as it stands: it must be well-formed
//    UTF-8 and escaped as JSON wants it already. One that is not (a byte
//    sequence that is no UTF-8, a bare quotation mark, a backslash that
//    starts no escape, a control character) is refused: nothing is sent, no
//    message id is taken, an error line says so, and the request ends as
//    one that was not sent (see each family).
//  - A request that is not sent (its connection is not READY, or a text of
//    it was refused) takes no message id: it reports 0 where an id would
//    stand, and the next request sent has the next id.
//  - A connection holds at most 1000 requests waiting to be written. A
//    request that finds them there waits for room, 5 s at the most, writing
//    them itself when no other thread does (so a callback may send); still
//    without room then, or once the connection ends, it is not sent, after
//    an error line. While the connection lives, nothing it accepted or
//    received is dropped: once 1000 received texts wait for a receive step,
//    it stops reading until they are taken.
//  - A context is the caller's pointer-sized value, stored as given and
//    handed back unchanged; the library never reads what it points to.
//  - Callbacks run on the library's threads (each family says which). They
//    must be safe to call there, must return, and must not destroy their
//    own handle, unless their family says they may.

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
// CORVANE_CONN_ERROR); a status is told once, however often it is set,
// except the ERROR of a connect that failed, which is told for every such
// connect (see corvane_conn_connect). Its answer is ignored.
//
// Changes are told one at a time, in the order they are made, so the status
// told last is the connection's status: a thread whose change follows one
// that the function is still being told on another thread waits until that
// call returns. A task of the connection that the function waits for is
// released by the end of the connection all the same: the task completes
// before the function is told that end.
//
// Thread: CONNECT on the thread in corvane_conn_connect; READY or ERROR at
// the end of the authorisation, on the library's authorisation thread;
// CLOSED or ERROR later on the thread of the receive step that finds the
// connection ended (see corvane_conn_connect for a repeated connect); ERROR
// of a connect that failed on the thread in corvane_conn_connect.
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
// stopped and joined, the requests the connection accepted are written, the
// connection is closed with the WebSocket close handshake (both within 1
// second at the most; what could not be written by then is dropped, with
// one warning line that counts it), and an authorisation still running is
// ended. Nothing waits when the connection has ended already. No callback
// is called during or after it. Answers
// the handle's former value as a number (it no longer names a handle), or 0
// for NULL. Handles of other families made from this one must be destroyed
// first, except the task handles that window and notification operations
// made for it: those still left are destroyed first, before the connection
// closes (a request never run is sent then).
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
// cannot be reached, the name could not stand inside a JSON string (a byte
// sequence that is no UTF-8, a bare quotation mark, a backslash that starts
// no escape, a control character) or a thread could not start, the status
// becomes ERROR and the status function is told so once, on this thread
// before it returns (also when the status was ERROR already); an error line
// says why, and no later receive step tells anything of that connect.
//
// Connecting a handle that was connected before first ends that
// connection: the requests it accepted are written and it is closed, as
// corvane_conn_destroy does; an authorisation still running ends in ERROR,
// texts received and not yet handled are handed over on this thread (the
// traffic function, then the families), and a READY connection becomes
// CLOSED.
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

// ---------------------------------------------------------------------------
// Services
//
// A service handle owns one background service: a survey server, which asks
// the services on this machine to answer and collects their replies, or a
// survey client, which answers such requests. Both exchange UDP broadcasts
// on the local machine: a request is "CANIHAZSURVEY", CR LF and the request
// text, a reply "SURVEYKTHXBAI", CR LF and the reply text.
//
//   corvane_service* survey = corvane_service_survey_server(NULL, on_reply, &state);
//   corvane_service_init(survey);   // binds the survey's ports
//   corvane_service_start(survey);  // one survey on the service's thread
//   corvane_service_join(survey);   // on_reply has had every reply
//   corvane_service_term(survey);
//   corvane_service_destroy(survey);
//
// A survey server started runs one survey of its time-out (1000 ms unless
// set, see corvane_service_set) and ends by itself; it may be started again.
// A survey client started answers until corvane_service_stop. Instead of
// starting it, a caller may poll a service: corvane_service_poll runs one
// step on the calling thread. Never poll a service while its thread runs:
// both would use the service's one buffer.
//
// The caller's functions get the context given at creation. They run on the
// service's thread, or on the caller's during corvane_service_poll, and must
// not destroy their handle. Failures (a port that cannot be bound, say) are
// not answered: the library reports them by its printed lines.
// ---------------------------------------------------------------------------

typedef struct corvane_service corvane_service;

// Asked for a text: the library calls it with *text NULL and *length 0; it
// points *text at its bytes and sets *length to their count, and keeps
// ownership of them: they are copied before the call returns to the
// library. Leaving *text NULL leaves the library's text as it was; a
// negative length counts as 0. Its answer is ignored.
typedef int (*corvane_service_provider_fn)(void* context, const char** text, int* length);

// Handed a datagram: `length` bytes at `bytes`, not zero-terminated, valid
// only during the call. Its answer is ignored.
typedef int (*corvane_service_receiver_fn)(void* context, const char* bytes, int length);

// A new survey server with the caller's context. Before each survey
// `request` (when not NULL) gives the request text, which is empty without
// it; after each survey `reply` (when not NULL) is called once for every
// reply datagram received, token included, in the order they arrived. Its
// time-out is 1000 ms. Nothing is bound yet. Never NULL.
CORVANE_API corvane_service* corvane_service_survey_server(corvane_service_provider_fn request,
                                                           corvane_service_receiver_fn reply,
                                                           void* context);

// A new survey client with the caller's context. `request` (when not NULL)
// is handed each request datagram, token included; `reply` (when not NULL)
// then gives the reply text, which is broadcast. Without `reply` the client
// answers nothing. A reply text is kept from one request to the next while
// the client runs. Nothing is bound yet. Never NULL.
CORVANE_API corvane_service* corvane_service_survey_client(corvane_service_receiver_fn request,
                                                           corvane_service_provider_fn reply,
                                                           void* context);

// Makes nothing: there is no service without a kind. Always NULL.
CORVANE_API corvane_service* corvane_service_create(void);

// Destroys the handle and its service: a service still running is stopped
// and its thread joined first, and its sockets are closed. No function of
// the caller's is called after it returns. Answers the handle's former value
// as a number (it no longer names a handle), or 0 for NULL.
CORVANE_API uintptr_t corvane_service_destroy(corvane_service* service);

// The context given at creation, unchanged; NULL for a NULL handle.
CORVANE_API void* corvane_service_context(corvane_service* service);

// Prepares the service: a survey server or client binds the survey's ports
// and switches broadcast on. 0, whether or not that succeeded.
CORVANE_API int corvane_service_init(corvane_service* service);

// Starts the service's thread, unless the service runs already. 0.
CORVANE_API int corvane_service_start(corvane_service* service);

// Asks the service to end: its thread ends after the step it is in (within
// about 0.2 s for a survey). Does not wait (corvane_service_join does). 0.
CORVANE_API int corvane_service_stop(corvane_service* service);

// Waits without limit for the service's thread to end; returns at once when
// none was started. A survey server's thread ends after its survey; stop a
// survey client first. Never call it from one of the handle's functions. 0.
CORVANE_API int corvane_service_join(corvane_service* service);

// Runs one step on the calling thread with a time-out of 0: a survey client
// looks once for a request and answers it, a survey server broadcasts its
// request, looks once for replies and hands on what it found (usually
// nothing). A look that finds nothing pauses about 0.1 s. Returns at once
// when another thread is inside corvane_service_poll on the same handle. 0.
CORVANE_API int corvane_service_poll(corvane_service* service);

// Ends what corvane_service_init prepared; a survey's sockets stay open
// until corvane_service_destroy. 0.
CORVANE_API int corvane_service_term(corvane_service* service);

// The service's error code: 0 for the survey services, which keep none; 0
// for a NULL handle.
CORVANE_API int corvane_service_error(corvane_service* service);

// An empty text, owned by the library, for any handle, NULL included.
CORVANE_API const char* corvane_service_error_message(corvane_service* service);

// Sets an option of the service from `size` bytes at `value`; `scope` is
// read by no service. A survey server knows one, its time-out in
// milliseconds: by the name "timeout" (any case) as decimal text of `size`
// bytes (text that is no number gives 0); or, with `flag` 0 and `size` 4,
// whatever the name, as a 32-bit integer. A survey client has no options.
// 0, whether or not the option was taken.
CORVANE_API int corvane_service_set(corvane_service* service, int scope, int flag,
                                    const char* name, const void* value, int size);

// Reads an option into the buffer at `value`, whose size is *size. Note the
// order: `flag` comes before `scope` here, the other way round from
// corvane_service_set. A survey server's "timeout" (any case) is written as
// decimal text, without a terminating zero, cut to *size bytes, and *size is
// lowered to the text's length when it is shorter; with `flag` 0 and *size
// 4, whatever the name, the time-out is written as a 32-bit integer. Nothing
// is written for anything else (a survey client has no options). 0.
CORVANE_API int corvane_service_get(corvane_service* service, int flag, int scope,
                                    const char* name, void* value, int* size);

// ---------------------------------------------------------------------------
// Tasks
//
// A task handle holds one task: a request to the runtime (a window or
// notification operation), a chain of them, or a plain waiter that sends
// nothing. Nothing is sent until the task runs (corvane_task_async or
// corvane_task_sync) or its last handle is destroyed, which sends a request
// never run. A task completes once: when the runtime acknowledges it, at
// once with CORVANE_ACK_IGNORED (and sequence 0) when nothing could be
// sent, or with CORVANE_ACK_FAILURE when no answer can come any more.
//
//   corvane_task* told = corvane_task_create_ack(on_done, &state);
//   corvane_task* task = ...;  // a window operation given `told`
//   corvane_task_async(task);  // on_done hears the acknowledgement
//   ...
//   corvane_task_destroy(task);
//   corvane_task_destroy(told);
//
// Handles made by a window or notification operation belong to their
// connection handle as well: corvane_conn_destroy deletes those still left,
// before it closes the connection. Every other handle is the caller's to
// destroy.
// ---------------------------------------------------------------------------

typedef struct corvane_task corvane_task;

// The bits of a task's flags.
enum {
  CORVANE_ACK_PENDING = 1,     // not complete yet
  CORVANE_ACK_IGNORED = 2,     // completed without being sent
  CORVANE_ACK_SUCCESS = 4,     // the runtime reported success
  CORVANE_ACK_FAILURE = 8,     // the runtime reported failure, or no answer can come
  CORVANE_ACK_ACTION = 16,     // a request of a window or notification operation
  CORVANE_ACK_REGISTER = 32,   // an event subscription
  CORVANE_ACK_UNREGISTER = 64, // an event unsubscription
};

// Told that a task completed: its flags, the milliseconds it took, the
// message id of its request (0 when none was sent) and the acknowledgement's
// payload, `length` bytes at `payload`, not zero-terminated (empty when
// there was no answer). Its answer is ignored. It may destroy its own
// handle.
//
// Thread: the thread that completes the task: the receive step's (see
// Connections) for an acknowledgement, else the one that runs the task.
typedef int (*corvane_task_fn)(corvane_task* task, int flags, int64_t timestamp,
                               int64_t sequence, const char* payload, int length);

// A new handle on a new plain waiter, which sends nothing, with the caller's
// context and completion function (NULL: nobody is told). Given to a window
// or notification operation, it lends that operation its function; run by
// itself it completes at once with CORVANE_ACK_IGNORED. Destroying the
// handle withdraws its function from every operation that borrowed it and
// from the handles that share its task: whatever is destroyed first, the
// function is never called once corvane_task_destroy has returned. Never
// NULL.
CORVANE_API corvane_task* corvane_task_create_ack(corvane_task_fn function, void* context);

// A second handle on the same task, with its own context and no function;
// it belongs to the same connection handle as `task`, when that does. NULL
// for a NULL task.
CORVANE_API corvane_task* corvane_task_create(corvane_task* task, void* context);

// Destroys the handle and releases its task: a request never run is sent
// now. From then on the handle's function is never called; a call of it
// under way on another thread is waited for (one that destroys its own
// handle is not). NULL is a no-op.
CORVANE_API void corvane_task_destroy(corvane_task* task);

// The context given at creation (NULL for a chain made by corvane_task_then),
// unchanged; NULL for a NULL handle.
CORVANE_API void* corvane_task_context(corvane_task* task);

// 1 when the handle holds a task, 0 when it is empty or NULL.
CORVANE_API int corvane_task_bool(corvane_task* task);

// The runs the task still owes: 1 for a request or chain never run, 0 once
// it ran and for a plain waiter. 0 for an empty or NULL handle.
CORVANE_API int corvane_task_sem(corvane_task* task);

// The references held on the task: every handle on it and every chain or
// table entry of the library's that waits for it. 0 for an empty or NULL
// handle.
CORVANE_API int corvane_task_ref(corvane_task* task);

// Runs the task without waiting. NULL is a no-op.
CORVANE_API void corvane_task_async(corvane_task* task);

// Runs the task and waits for it to complete: while no listen thread runs,
// the calling thread polls the connection itself. Inside a callback of the
// connection's receive step it runs the task without waiting (a warning line
// says so). NULL is a no-op.
CORVANE_API void corvane_task_sync(corvane_task* task);

// Waits up to `milliseconds` (-1: without limit) for the task to complete.
// 1 when the time ran out with it still pending; 0 once it is complete (at
// once when it is), and for an empty or NULL handle.
CORVANE_API int corvane_task_wait(corvane_task* task, int milliseconds);

// Chains `next` after `task`: `task`'s handle now holds a chain that runs
// its former task, then `next`'s (a chain given as `task` gets `next`
// appended), and a new handle on that chain, with context NULL, is
// answered; it belongs to `task`'s connection handle, when that does. NULL,
// changing nothing, when either is NULL.
CORVANE_API corvane_task* corvane_task_then(corvane_task* task, corvane_task* next);

// ---------------------------------------------------------------------------
// Bus
//
// A bus handle gives a connection handle the runtime's inter-application
// bus: subscribe to a topic of one application (or of every application,
// uuid "*"), publish on a topic, send to one application, and hear the
// messages of subscribed topics and who else subscribes to them.
//
//   corvane_bus* bus = corvane_bus_create(conn, &state);
//   corvane_bus_subscribe(bus, "grid", "onSelect", on_message);
//   corvane_bus_publish(bus, "onSelect", "{\\\"row\\\":3}", 11);
//   ...
//   corvane_bus_destroy(bus);  // before corvane_conn_destroy
//
// Texts (uuid, topic, message) are written into JSON strings as they stand,
// so they must be well-formed UTF-8 and escaped as JSON wants it already:
// one that is not (see the rules at the top) changes nothing and sends
// nothing, after one error line. A NULL uuid or topic is the empty text.
// Subscriptions are not renewed after a reconnection.
//
// Both functions get the context given to corvane_bus_create first. They
// run on the thread of the receive step (see Connections) and may call the
// bus family again, also to unsubscribe their own key; they must not
// destroy the handle.
// ---------------------------------------------------------------------------

typedef struct corvane_bus corvane_bus;

// The flag handed to a bus listener function.
enum {
  CORVANE_BUS_ADDED = 0,   // an application subscribed to the topic
  CORVANE_BUS_REMOVED = 1, // an application left the topic
};

// Told a message on a subscribed topic: the sender's uuid and the topic,
// zero-terminated, and the message as JSON text (a string keeps its quotes),
// `length` bytes at `message`, not zero-terminated. All are valid only
// during the call. Its answer is ignored.
typedef int (*corvane_bus_message_fn)(void* context, const char* uuid, const char* topic,
                                      const char* message, int length);

// Told that an application subscribed to (CORVANE_BUS_ADDED) or left
// (CORVANE_BUS_REMOVED) the topic of a subscribed uuid/topic. Its answer is
// ignored.
typedef int (*corvane_bus_listener_fn)(void* context, const char* uuid, const char* topic,
                                       int flag);

// A new bus handle on the connection handle, with the caller's context.
// NULL for a NULL connection handle. It may be made while the connection's
// listen thread runs; it hears the messages received after it is made.
CORVANE_API corvane_bus* corvane_bus_create(corvane_conn* conn, void* context);

// Destroys the handle and its subscriptions, locally only (nothing is sent),
// before the connection handle is destroyed; it waits for a receive step on
// another thread to end. NULL is a no-op.
CORVANE_API void corvane_bus_destroy(corvane_bus* bus);

// Sets the listener function of uuid/topic (NULL removes it). Nothing is
// sent: the function hears of subscriber changes only while the key is
// subscribed too. NULL handle: nothing.
CORVANE_API void corvane_bus_listen(corvane_bus* bus, const char* uuid, const char* topic,
                                    corvane_bus_listener_fn function);

// Subscribes to the messages of `uuid` (or "*": every application) on
// `topic`, told to `function`, which replaces the key's former function;
// "subscribe" is sent on every call. A message from the application on a
// topic subscribed both with its uuid and with "*" reaches both functions,
// the "*" one first. Always 0.
CORVANE_API int corvane_bus_subscribe(corvane_bus* bus, const char* uuid, const char* topic,
                                      corvane_bus_message_fn function);

// Unsubscribes uuid/topic: "unsubscribe" is sent, and the key's message
// function hears nothing more (its listener function stays). A key never
// subscribed or listened: nothing is sent. Always 0.
CORVANE_API int corvane_bus_unsubscribe(corvane_bus* bus, const char* uuid, const char* topic);

// Publishes `length` bytes at `message` (no terminating zero needed) on the
// topic. The message id, or 0 when nothing was sent: a NULL handle, a
// connection that is not READY, a negative length or NULL bytes with a
// positive length, or a refused text (see above).
CORVANE_API int corvane_bus_publish(corvane_bus* bus, const char* topic, const char* message,
                                    int length);

// As corvane_bus_publish, to the one application `uuid`.
CORVANE_API int corvane_bus_send(corvane_bus* bus, const char* uuid, const char* topic,
                                 const char* message, int length);

// ---------------------------------------------------------------------------
// Events
//
// A window or notification handle hands out one events handle, which
// belongs to it and goes with it. On an events handle the caller makes any
// number of event handles, each with its own context, a listener told of
// its registrations, and observer functions told of the events it
// registered:
//
//   corvane_event* ev = corvane_event_create(events, &counts);
//   corvane_event_listen(ev, on_registered);
//   corvane_event_register(ev, corvane_event_type(ev, "minimized"));
//   corvane_event_add_observer(ev, on_event);
//   ...
//   corvane_event_destroy(ev);
//
// An event type is registered by one event handle at a time: registering a
// type that another handle (of the same events handle) holds is refused,
// silently. Once the events handle is gone, its event handles answer -1 or
// do nothing until they are destroyed.
// ---------------------------------------------------------------------------

typedef struct corvane_events corvane_events;
typedef struct corvane_event corvane_event;

// Told that a registration (flag 0) or an unregistration (flag 1) of an
// event took effect: when the runtime acknowledged it, successfully or not,
// or at once where nothing needs an acknowledgement (notifications). The
// topic, the type's index (as corvane_event_type answers it), the uuid and
// the name describe the event, zero-terminated, valid only during the call.
// Its answer is ignored.
//
// Thread: the thread of the receive step (see Connections), or the caller
// of corvane_event_register where nothing needs an acknowledgement.
typedef int (*corvane_event_listener_fn)(corvane_event* event, const char* topic, int type,
                                         const char* uuid, const char* name, int flag);

// Told an event: as the listener, and the event's payload object as JSON
// text, `length` bytes at `payload`, not zero-terminated, valid only during
// the call.
//
// Thread: the thread of the receive step (see Connections), or the one that
// raises the event (notifications).
typedef void (*corvane_event_observer_fn)(corvane_event* event, const char* topic, int type,
                                          const char* uuid, const char* name,
                                          const char* payload, int length);

// A new event handle on the events handle, with the caller's context, no
// listener and no observer. NULL for a NULL events handle.
CORVANE_API corvane_event* corvane_event_create(corvane_events* events, void* context);

// Destroys the event handle: from now on neither its listener nor its
// observers are called. Its registrations stay, keeping their types taken
// for the other event handles until the events handle goes: unregister
// them first. NULL is a no-op. A listener or observer may destroy its own
// handle.
CORVANE_API void corvane_event_destroy(corvane_event* event);

// The context given at creation, unchanged; NULL for a NULL handle.
CORVANE_API void* corvane_event_context(corvane_event* event);

// The index of the event type `name`, compared without regard to case, in
// the table of the window or notification it belongs to; -1 for a name not
// in it, a NULL name or handle, and once the events handle is gone.
CORVANE_API int corvane_event_type(corvane_event* event, const char* name);

// Sets the listener (NULL removes it). Answers the handle; NULL for NULL.
CORVANE_API corvane_event* corvane_event_listen(corvane_event* event,
                                                corvane_event_listener_fn function);

// Registers the event type of index `type` for this handle: for a window
// the runtime is asked to send it, for a notification it is recorded. The
// listener hears when it took effect. An index outside the table, a NULL
// handle, or an events handle that is gone: nothing.
CORVANE_API void corvane_event_register(corvane_event* event, int type);

// Unregisters the event type of index `type`, when the handle ever
// registered or observed anything; else nothing.
CORVANE_API void corvane_event_unregister(corvane_event* event, int type);

// Adds the observer function to the handle: it hears every event of the
// types the handle registers, with this handle first. Adding it again
// changes nothing. NULL handle or function: nothing.
CORVANE_API void corvane_event_add_observer(corvane_event* event,
                                            corvane_event_observer_fn function);

// Removes the observer function from the handle; nothing when it was not
// added. An event being delivered meanwhile may still reach it.
CORVANE_API void corvane_event_remove_observer(corvane_event* event,
                                               corvane_event_observer_fn function);

// ---------------------------------------------------------------------------
// Windows
//
// A window handle stands for one window of an application of the runtime,
// named by the application's uuid and the window's name, on a connection
// handle. Its four operations answer task handles: nothing is sent until
// the task runs (see Tasks) or its last handle is destroyed. Given a task
// handle, an operation joins it: before a single operation (the new one is
// sent first, the given one after the new one's answer), at the end of a
// chain (the answer is a new handle on that chain), or borrowing a plain
// waiter's function (corvane_task_create_ack).
//
//   corvane_win* win = corvane_win_create(conn, "app-uuid", "main");
//   corvane_task* restore = corvane_win_restore(win, NULL);
//   corvane_task* chain = corvane_win_maximize(win, restore);  // maximize, restore
//   corvane_task* longer = corvane_win_minimize(win, chain);   // ..., minimize
//   corvane_task_sync(longer);
//   corvane_task_destroy(longer); corvane_task_destroy(chain);
//   corvane_task_destroy(restore);
//   corvane_win_destroy(win);   // before its event handles and the connection
//
// Its events are observed through its events handle (see Events), with the
// types below. Window handles may be made and destroyed while the listen
// thread runs; destroying one waits for a receive step on another thread
// to end. Destroying one sends nothing to
// the runtime; a task of its operations run afterwards completes with
// CORVANE_ACK_IGNORED.
// ---------------------------------------------------------------------------

typedef struct corvane_win corvane_win;

// The window event types: the `type` of corvane_event_register and of the
// event callbacks.
typedef enum corvane_win_event {
  WINDOW_CLOSED = 0,
  WINDOW_FOCUSED = 1,
  WINDOW_BLURRED = 2,
  WINDOW_SHOWN = 3,
  WINDOW_HIDDEN = 4,
  WINDOW_MAXIMIZED = 5,
  WINDOW_MINIMIZED = 6,
  WINDOW_RESTORED = 7,
  WINDOW_BOUNDS_CHANGED = 8,
  WINDOW_BOUNDS_CHANGING = 9,
  WINDOW_DISABLED_FRAME_BOUNDS_CHANGED = 10,
  WINDOW_DISABLED_FRAME_BOUNDS_CHANGING = 11,
  WINDOW_FRAME_DISABLED = 12,
  WINDOW_FRAME_ENABLED = 13,
  WINDOW_GROUP_CHANGED = 14,
  WINDOW_CLOSE_REQUESTED = 15,
} corvane_win_event;

// Makes no application handle: always NULL, whatever it is given.
CORVANE_API void* corvane_win_create_app(corvane_conn* conn, const char* uuid);

// A new window handle on the connection handle, for the window `name` of the
// application `uuid` (NULL texts count as empty). A refused text (see the
// rules at the top) is kept, with an error line each time a request of the
// window would carry it, and never sent: its tasks complete with
// CORVANE_ACK_IGNORED and sequence 0, and its registrations take no effect.
// NULL for a NULL connection handle.
CORVANE_API corvane_win* corvane_win_create(corvane_conn* conn, const char* uuid,
                                            const char* name);

// Destroys the window handle with its events handle (whose event handles
// then answer -1 or do nothing until they are destroyed). NULL is a no-op.
CORVANE_API void corvane_win_destroy(corvane_win* win);

// The window's events handle, made on the first call; the same one every
// call. NULL for a NULL handle.
CORVANE_API corvane_events* corvane_win_events(corvane_win* win);

// "maximize-window", "minimize-window", "restore-window" and
// "bring-window-to-front": a new task handle of the connection handle (see
// Tasks), joined to `task` when given (which stays the caller's). NULL for
// a NULL window handle.
CORVANE_API corvane_task* corvane_win_maximize(corvane_win* win, corvane_task* task);
CORVANE_API corvane_task* corvane_win_minimize(corvane_win* win, corvane_task* task);
CORVANE_API corvane_task* corvane_win_restore(corvane_win* win, corvane_task* task);
CORVANE_API corvane_task* corvane_win_bringtofront(corvane_win* win, corvane_task* task);

// ---------------------------------------------------------------------------
// Notifications
//
// A notification handle stands for one desktop notification shown through
// the runtime's notification centre. Creating it asks the runtime to show
// it at once (so connect first: while the connection is authorising the
// call waits, and on a connection that is not ready nothing is sent, though
// the handle is still made). Its three operations answer task handles, as
// the window operations do (see Windows). Every request names this
// notification by the id it took when it was made.
//
//   corvane_notify* note = corvane_notify_create(conn, url, "Saved", 5000);
//   corvane_event* ev = corvane_event_create(corvane_notify_events(note), &state);
//   corvane_event_add_observer(ev, on_click);
//   corvane_event_register(ev, 0);            // "click"; told at once
//   corvane_task* closing = corvane_notify_close(note, "done", NULL);
//   corvane_task_sync(closing);
//   corvane_task_destroy(closing);
//   corvane_notify_destroy(note);             // before ev and the connection
//
// Event types, by index: 0 "click", 1 "close", 2 "dismiss", 3 "error",
// 4 "message", 5 "show". Registering one sends nothing: the listener hears
// it at once, on the calling thread, and the observers hear the events the
// runtime sends for this notification. Notification handles may be made
// and destroyed while the listen thread runs (see Windows).
// Destroying one sends nothing, so the notification stays on screen unless
// it was closed.
// ---------------------------------------------------------------------------

typedef struct corvane_notify corvane_notify;

// A new notification handle, after sending the creation of the notification
// of page `url` with the text `message`, shown for `timeout` milliseconds
// (negative: until closed). NULL texts count as empty; a refused text (see
// the rules at the top) sends nothing, with an error line. NULL for a NULL
// connection handle.
CORVANE_API corvane_notify* corvane_notify_create(corvane_conn* conn, const char* url,
                                                  const char* message, int timeout);

// Destroys the notification handle with its events handle (whose event
// handles then answer -1 or do nothing until they are destroyed). NULL is a
// no-op.
CORVANE_API void corvane_notify_destroy(corvane_notify* n);

// The notification's events handle, made on the first call; the same one
// every call. NULL for a NULL handle.
CORVANE_API corvane_events* corvane_notify_events(corvane_notify* n);

// "close-notification", "send-notification-message" (to the notification's
// page) and "send-application-message" (to the application), each with the
// text `message` (NULL counts as empty): a new task handle of the
// connection handle, joined to `task` when given (which stays the
// caller's). A refused message (see the rules at the top) is never sent:
// its task completes with CORVANE_ACK_IGNORED and sequence 0. NULL for a
// NULL notification handle.
CORVANE_API corvane_task* corvane_notify_close(corvane_notify* n, const char* message,
                                               corvane_task* task);
CORVANE_API corvane_task* corvane_notify_send(corvane_notify* n, const char* message,
                                              corvane_task* task);
CORVANE_API corvane_task* corvane_notify_send_to_app(corvane_notify* n, const char* message,
                                                     corvane_task* task);

#ifdef __cplusplus
} // extern "C"
#endif
