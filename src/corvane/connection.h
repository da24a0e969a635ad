#pragma once

// Connection: one connection of a native program to the runtime.
//
// It owns the WebSocket transport, keeps the connection's status and tells
// it to its listeners, numbers and sends request envelopes, and runs the
// receive step: it takes the received texts, shows each to the listeners,
// reads those they let through as envelopes and offers them to the message
// filters. The receive step runs on the connection's listen thread (Start,
// Stop, Join) or on the caller's thread (Run, Poll).
//
//   NONE ──Connect──▶ CONNECT ──authorised──▶ READY
//                        └──────refused─────▶ ERROR
//   any ──the transport ended (seen by a receive step)──▶ CLOSED or ERROR
//   any ──Connect failed before the transport opened──▶ ERROR
//
// Each change of status is told once, on the thread that makes it; setting
// the status it has tells nobody, but for the ERROR of a Connect that
// failed, which is told every time. Changes are told one at a time, in the
// order they are made, so the status last told is the connection's status:
// a thread whose change follows one that another thread still tells waits
// until that telling has ended. A change that a listener or filter makes
// while its own thread tells is told at once, inside that call.
//
// Connect and the file-token authorisation. Connect opens the transport to
// Host:Port, sets CONNECT and starts the authorisation thread, which proves
// to the runtime that the program runs on its machine:
//
//   → {"action": "request-external-authorization","payload": {"uuid": "<Name>",
//      "type": "file-token","authorizationToken": null}}
//   ← a text whose "payload" holds the strings "file" and "token"
//     (the token is written into that file, see PrivateFile)
//   → {"action": "request-authorization","payload": {"uuid": "<Name>",
//      "type": "file-token"}}
//   ← a text whose "payload" holds "success": true   → READY, else ERROR
//
// The requests are written exactly so (one space after each colon, none
// after the commas, no "messageId"), and the replies are the next texts
// received, in arrival order. Anything else ends the exchange in ERROR: a
// reply that is no JSON object or lacks what it must hold, a token file
// that cannot be written safely, the transport ending, or the exchange
// outlasting AuthorizationLimit. The authorisation thread sets READY or
// ERROR, then opens the ready gate, so a sender released by the gate sees the
// final status.
//
// While the status is CONNECT the authorisation reads the runtime's replies
// from the transport itself: a receive step then takes no texts, and a
// sender waits until the status settles (on the ready gate, which the
// authorisation holds closed).
//
// Connecting again first ends the connection made before, as a receive step
// would see it end: the authorisation still running ends in ERROR; the texts
// received that no step took are delivered, on the thread that connects, and
// CLOSED is told for a connection that was READY; a receive step on another
// thread that tells that end is waited for. A connect whose transport
// cannot be opened (or whose name cannot be sent) sets ERROR and tells it
// on the thread that connects, and no receive step tells anything of the
// transport that never opened.
//
// Ending a connection (connecting again, or destroying it) first writes the
// requests it accepted and closes it with the WebSocket close handshake
// (WebSockets::Close), so that the runtime has read them before the socket
// closes, for at most FLUSH_LIMIT; what could still not be written is
// dropped, with one warning line that counts it. A connection whose socket
// is gone closes at once. A Send that runs meanwhile either queues before
// the requests are dropped or finds the status other than READY and sends
// nothing.
//
// Numbering. Send takes the next message id only once it is sure to send:
// the status is READY and the envelope is written, all under one lock, so a
// request that is not sent uses up no id and ids go out in the order they
// are taken. A sender that must record its request before the runtime's
// answer can be processed gives a RequestRecorder, told the id in that same
// step, before the text reaches the transport.
//
// Receive steps. A step takes every text queued at that moment, in arrival
// order, and delivers them one after the other; texts received before the
// transport ended are delivered before CLOSED or ERROR is told. When there
// is nothing to do, a step with a time-out other than 0 waits for it: for
// texts while the transport runs, for the status to settle while it is
// CONNECT, and for a new Connect once the transport has ended; the listen
// thread waits that way too, without spinning, and Stop wakes it.
//
// Listeners and filters are not owned. The listener set is not locked:
// change it only while no receive step and no send runs. Filters join and
// leave through Attach and Detach, from any thread, also from inside a
// filter's own call: a filter detached while the filters are told is not
// told after that.
//
// Thread safety: Send, Run, Poll, SetStatus and Stop may be called from any
// thread; Connect, Start and Join by the owner, never from a listener or
// filter of the same connection. Listener and filter calls run on the thread
// that makes them (see each).

#include "corvane/web_sockets.h"

#include "sorrel/platform/callback_thread.h"
#include "sorrel/platform/critical.h"
#include "sorrel/platform/monitor.h"
#include "sorrel/platform/owner_lock.h"
#include "sorrel/platform/wait_condition.h"
#include "sorrel/structure/list.h"
#include "sorrel/structure/set.h"
#include "sorrel/system/string.h"

#include <atomic>
#include <cstdint>

namespace Corvane {
class JsonObject;
class Json;
} // namespace Corvane

namespace Corvane::Desktop {

class Message;
class Payload;

// Told of a connection's status and of its traffic.
class ConnectionListener {
public:
  virtual ~ConnectionListener() = default;
  // The status has changed to the value; on the thread that changed it.
  virtual void OnState(int32_t status) = 0;
  // A text was received; on the thread of the receive step. The text goes on
  // to the filters only when the lowest bit of the verdict is set and every
  // listener asked before let it through.
  virtual int32_t OnRead(const Sorrel::System::String& text) = 0;
  // An envelope was handed to the transport; on the sender's thread.
  virtual void OnWrite(const Sorrel::System::String& text) = 0;
};

// Told the message id of a request that is being sent, after the id was
// taken and before the request's text reaches the transport, so that what
// it records is there when the runtime's answer is processed. Called with
// the connection's status lock held: it records, and calls nothing of the
// connection.
class RequestRecorder {
public:
  virtual ~RequestRecorder() = default;
  virtual void Record(int32_t id) = 0;
};

// Offered each received envelope that the listeners let through.
class MessageFilter {
public:
  virtual ~MessageFilter() = default;
  // The next filter is asked only when the lowest bit of the verdict is set;
  // the base lets every message go on (1).
  virtual int32_t OnMessage(Message& message);
  // The connection has ended (CLOSED or ERROR): no acknowledgement will come
  // for what was sent on it. Told on the thread that changed the status,
  // after the listeners; but while another thread still tells an earlier
  // change, before this change waits for its turn, so that a listener there
  // that waits for an acknowledgement is released. Nothing here.
  virtual void OnEnd(int32_t status);
};

// A gate that one thread holds closed while others wait for it to open.
class ReadyGate {
public:
  // Blocks while another thread holds the gate, then holds it closed for
  // the calling thread.
  void Close();
  // Opens the gate; called by the thread that closed it.
  void Open();
  // When the gate is closed, blocks until it opens; answers whether it was
  // closed.
  bool Wait();
  bool IsClosed() const { return Owner.IsOwned(); }

private:
  Sorrel::System::OwnerLock Owner;
  Sorrel::System::Critical Lock;
};

class Connection {
public:
  enum : int32_t {
    NONE = 0,
    CONNECT = 1,
    READY = 2,
    CLOSED = 3,
    ERROR = 4,
  };

  // The printed name of a status ("NONE", "CONNECT", "READY", "CLOSED",
  // "ERROR"); null for any other value.
  static const char* StatusName(int32_t status);

  // Status NONE, counter 0, no listeners or filters; an empty host becomes
  // "127.0.0.1".
  Connection(const Sorrel::System::String& name, const Sorrel::System::String& host,
             int32_t port);
  // Stops and joins the listen thread, ends the connection (see the top:
  // its queued requests go to the socket first), and joins the
  // authorisation thread (which the disconnection ends in ERROR).
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The longest an authorisation may take, in milliseconds.
  static constexpr int32_t AUTHORIZATION_LIMIT = 30000;
  // The longest a connection that ends spends writing the requests it
  // accepted and closing in order, in milliseconds.
  static constexpr int32_t FLUSH_LIMIT = 1000;

  // Adds the listener (when not null) to Listeners, ends a connection made
  // before (see the top), opens the transport and starts the authorisation
  // thread. True once the status is CONNECT; the outcome comes as READY or
  // ERROR, set on the authorisation thread. False, with ERROR set and told
  // on this thread (also when the status was ERROR already), after the error
  // line "Connection::Connect - Invalid uuid: %s\n" when Name would not stay
  // inside the JSON string it is written into (nothing is opened then), or
  // "Connection::Connect - WebSockets server not available\n" when the
  // transport cannot be opened (or its thread cannot start); false after
  // CONNECT and ERROR when the authorisation thread cannot start. The
  // requests always name the type "file-token", whatever `type` says.
  bool Connect(ConnectionListener* listener, const Sorrel::System::String& type);

  int32_t Status() const { return StatusCode.load(); }

  // Adds the filter (when not null) to Filters. Waits while another thread
  // tells the filters, so the filter is told whole messages only.
  void Attach(MessageFilter* filter);
  // Removes the filter from Filters. Waits while another thread tells the
  // filters, so once it returns the filter is not in use and may go.
  void Detach(MessageFilter* filter);
  // Changes the status and tells every listener, in the order of Listeners,
  // in its turn (see the top); nothing when the status is the same.
  void SetStatus(int32_t status);

  // Waits while the status is CONNECT; then, when READY, takes the next
  // message id, writes the envelope of the action, the payload and the id
  // (as Message's writer does), tells the recorder (when given) the id,
  // hands the envelope to the transport (the write waits as Write does with
  // the time-out) and tells every listener (OnWrite). The payload is its
  // text when it has one, else its members, written straight into the
  // envelope and checked first as Payload::Measure does, whatever the
  // status. Answers the id, or 0 when nothing was sent and no id was taken:
  // the status is not READY, a member is refused, the payload text is no
  // JSON (a text the payload's Construct wrote is taken as it is), the
  // action is no escaped string text, or the transport refused the text
  // (its write queue stayed full for WebSockets::ROOM_LIMIT, or the
  // connection ended meanwhile; see WebSockets). The wait for room comes
  // before the id is taken, without the status lock. Ids are the low 32
  // bits of a counter that counts the requests sent: 1 for the first; -1
  // when the bits are all ones, for which the envelope has no "messageId".
  int32_t Send(const Sorrel::System::String& action, const Payload& payload,
               int32_t milliseconds, RequestRecorder* recorder = nullptr);

  // One receive step on the calling thread (see the top); -1 waits without
  // limit.
  void Run(int32_t milliseconds);
  // Run, unless another Poll of this connection runs a step: then it
  // returns at once.
  void Poll(int32_t milliseconds);
  // Starts the listen thread, which runs receive steps until Stop. Nothing
  // while it listens already; a thread that was stopped is joined first.
  void Start();
  // Asks the listen thread to end; it ends at once when it waits, else after
  // its current step.
  void Stop();
  // Waits without limit for the listen thread to end; at once when none was
  // started.
  void Join();
  // Waits while the status is CONNECT; when READY, reads one text from the
  // transport (waiting up to the time-out), reads it as an envelope and
  // shows the envelope's text to every listener (OnRead, verdicts
  // ignored). 0.
  int32_t Receive(int32_t milliseconds);

  bool IsListening() const { return Listening.load(); }
  bool IsPolling() const { return Polling.load() != 0; }
  // True on the thread that delivers this connection's received texts, while
  // it does (inside listeners and filters): a wait for an acknowledgement
  // there would wait for itself.
  bool IsReceiving() const;

  // Starts the runtime through its launcher, finds the port it serves on
  // and connects to it. Each of the three Strings may be changed:
  //  1. "%NAME%" in the path is expanded from the environment (see
  //     sorrel/platform/process.h); the path keeps the expanded text. A path
  //     that names nothing and does not end in ".exe" answers false after
  //     the error line "Connection::LaunchAndConnect - Executable not found:
  //     %s\n".
  //  2. The config argument: "--config" (any case), blanks or tabs, "=",
  //     blanks or tabs, then the value: up to the next quotation mark when
  //     it opens with one, else up to the next blank or tab; a backslash
  //     takes the character after it along. A "--config" without "=" is
  //     passed over.
  //  3. An empty configuration is read from the config argument: downloaded
  //     (Url::Download) when the value begins with "http", else read from
  //     the file it names. Either way it is trimmed of blanks, tabs and line
  //     ends. One that is not a JSON object answers false after the error
  //     line "Connection::LaunchAndConnect - Invalid JSON for config: %s\n";
  //     nothing is started. The runtime version is the string "version" of
  //     its object "runtime" (none when either is missing).
  //  4. Only for a configuration given by the caller: a missing launcher is
  //     downloaded after the warning line "Connection::LaunchAndConnect -
  //     Tolvar does not exist: %s\n" (its download address is https, which
  //     Url::Download does not fetch, so this answers false and writes no
  //     file); the configuration becomes the whole of "launch.json" in the
  //     launcher's folder (a file that cannot be written whole, its open,
  //     its write or its close failing, answers false after the error line
  //     "Connection::LaunchAndConnect - Could not write: %s\n", and nothing
  //     is started); and the arguments name that file: the value of
  //     the config argument is replaced by its path, or "--config=" and the
  //     path are appended (behind a blank unless the arguments are empty).
  //     The path is written so that the launcher gets it whole: between
  //     quotation marks when it holds a blank or a tab and does not stand
  //     between them already, a quotation mark in it behind a backslash.
  //  5. The launcher starts with the arguments (Process::Start, which splits
  //     them as the system the runtime was made for does); a failed start
  //     is not reported: what follows finds no runtime.
  //  6. From here the time-out counts. With a runtime version, one survey
  //     (SurveyServer, about 1 s) asks the started runtimes for their ports
  //     (RuntimePorts), and Port becomes the one reported for the version,
  //     when any.
  //  7. Host:Port is tried over TCP, about every 100 ms, until a connection
  //     is accepted (then closed again) or the time-out has passed (false).
  //     The answer is then Connect's, with the listener; READY or ERROR
  //     follows on the authorisation thread.
  // Blocks the caller throughout. Called by the owner, as Connect.
  bool LaunchAndConnect(Sorrel::System::String& path, Sorrel::System::String& arguments,
                        Sorrel::System::String& configuration, ConnectionListener* listener,
                        int32_t milliseconds);
  // The form above with empty arguments and the default configuration, a
  // devtools port of 9090 and runtime version "3.0.0.0".
  bool LaunchAndConnect(Sorrel::System::String& path, ConnectionListener* listener,
                        int32_t milliseconds);

  // The application uuid under which the program joins the runtime.
  Sorrel::System::String Name;
  Sorrel::System::String Host;
  int32_t Port;
  WebSockets Transport;
  // Closed by the authorisation while it runs.
  ReadyGate Gate;
  Sorrel::Structure::Set<ConnectionListener*> Listeners;
  Sorrel::Structure::Set<MessageFilter*> Filters;
  // Held while the filters are told, and by Attach and Detach.
  Sorrel::System::Critical FiltersLock;
  // How many filters Detach has removed; a walk that sees it change looks
  // its next filter up afresh.
  std::atomic<uint64_t> Detached{0};
  // How long the authorisation of the next Connect may take, in
  // milliseconds (-1: no limit).
  int32_t AuthorizationLimit = AUTHORIZATION_LIMIT;

private:
  // SetStatus, and with `again` also when the status is the same; answers
  // whether it told.
  bool Update(int32_t status, bool again = false);
  // Tells the filters that the connection ended in the status.
  void TellEnd(int32_t status);
  // Waits until every change of status made so far has been told.
  void AwaitTold();
  // One receive step; `stop` (the listen thread's Stopping) firing ends a
  // wait early. The transport's wait, which Stop interrupts, looks at
  // Listening instead.
  void Step(int32_t milliseconds, Sorrel::System::WaitCondition* stop);
  // Shows a received text to the listeners, then, let through, to the
  // filters; the text may be taken over (Message::Receive).
  void Deliver(Sorrel::System::String& text);
  // Waits while the status is CONNECT.
  void AwaitSettled();
  static void Listen(Sorrel::System::CallbackThread* thread);
  // Ends the connection made before (see the top).
  void EndPrevious();
  // The authorisation thread's body, and the exchange it runs: true when
  // the runtime accepted the token.
  static void Authorize(Sorrel::System::CallbackThread* thread);
  bool Exchange();
  // Writes the request of the action (its payload: "uuid", "type" and the
  // members in `more`) and reads its reply into `reply`, within the time;
  // answers the reply's "payload" object, or null after an error line.
  JsonObject* Ask(const char* action, const char* more, int32_t milliseconds, Json& reply);

  std::atomic<int32_t> StatusCode{NONE};
  std::atomic<bool> Listening{false};
  std::atomic<int32_t> Polling{0};
  Sorrel::System::CallbackThread ListenThread;
  // Kept so that it is joined before another Connect and on destruction.
  Sorrel::System::CallbackThread AuthorizeThread;
  // The requests sent; under StatusLock.
  uint64_t Counter = 0;
  // Guards changes of the status together with the two conditions below,
  // and a receive step's look at the status and its take of the texts: a
  // step that saw any status but CONNECT has taken its texts before the
  // status can become CONNECT and the authorisation replies can arrive.
  // Send holds it from its look at the status until its text is queued, so
  // that a reconnect drops the text or the sender sees the status change.
  Sorrel::System::Critical StatusLock;
  // The changes of status made so far, under StatusLock: each takes the
  // next number as its turn (a change told inside another's telling takes
  // none).
  uint64_t Made = 0;
  // The turns told so far, in order, under TellLock, which the changes that
  // wait for their turn sleep on.
  Sorrel::System::Monitor TellLock;
  uint64_t Told = 0;
  // Set exactly while the status is not CONNECT, and exactly while it is.
  Sorrel::System::WaitCondition Settled{true, true};
  Sorrel::System::WaitCondition Connecting{true, false};
  // Set by Stop, cleared when the listen thread starts.
  Sorrel::System::WaitCondition Stopping{true, false};
};

} // namespace Corvane::Desktop
