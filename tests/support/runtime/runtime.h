#pragma once

// A stand-in for the desktop runtime, for the adapter's tests and benchmarks.
//
// It serves WebSocket clients on 127.0.0.1 (IPv4 loopback only) at an
// ephemeral port, sub-protocol "default", on a service thread of its own.
// Every text a client sends is recorded whole (fragments joined), in arrival
// order over all clients, and answered by its "action":
//  - "request-external-authorization": names a token file in a temporary
//    folder of the runtime's (or the one SetTokenFile gives) and a fresh
//    token,
//      {"action":"external-authorization-response",
//       "payload":{"file":"<folder>/token-<n>","token":"<hex>"}};
//  - "request-authorization":
//      {"action":"authorization-response","payload":{"success":true}}
//    when the file named to this client holds exactly its token, false
//    otherwise;
//  - any other text with a top-level "messageId" N:
//      {"action":"ack","correlationId":N,"payload":{"success":true}}
//    or what SetAcknowledgement asks for;
//  - anything else: no answer.
// SetAuthorization spoils the two authorisation replies on purpose. The
// handshake of every client is recorded too (Handshakes): the path, origin
// and sub-protocol it asked for.
//
// The runtime reads "action" and "messageId" with its own small scanner
// (Action, MessageId), never with the adapter's JSON code, so that a fault
// there cannot hide one in the transport.
//
//   Runtime runtime;
//   ASSERT_TRUE(runtime.IsRunning());
//   ... connect to 127.0.0.1:runtime.Port() ...
//   ASSERT_TRUE(runtime.WaitFor(Runtime::HasAction("publish-message")));
//
// Thread safety: every operation may be called from any thread. Push and
// Close are carried out on the service thread in the order they were called;
// what they send follows the answers already queued for each client.

#include "support/runtime/endpoint.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Corvane::Test {

// How the runtime answers a request that carries a "messageId".
struct Acknowledgement {
  enum Kind {
    ACK_SUCCESS, // "success" true
    ACK_FAILURE, // "success" false, with "reason" unless it is empty
    ACK_NONE,    // no answer at all
    ACK_RAW,     // Text as it stands, in place of the acknowledgement
  };

  Kind Reply = ACK_SUCCESS;
  // ACK_FAILURE: written between quotes as it stands (nothing is escaped).
  std::string Reason;
  // ACK_RAW: the whole text sent.
  std::string Text;
  // The answer leaves this long after the request arrived; requests that
  // come meanwhile are answered as their own acknowledgements say.
  std::chrono::milliseconds Delay{0};

  static Acknowledgement Success() { return {}; }
  static Acknowledgement Failure(std::string reason) {
    return {ACK_FAILURE, std::move(reason), {}, {}};
  }
  static Acknowledgement None() { return {ACK_NONE, {}, {}, {}}; }
  static Acknowledgement Raw(std::string text) { return {ACK_RAW, {}, std::move(text), {}}; }
  // The same answer, sent later.
  Acknowledgement After(std::chrono::milliseconds delay) const {
    Acknowledgement later = *this;
    later.Delay = delay;
    return later;
  }
};

// How the runtime answers the two authorisation requests.
enum class Authorization {
  ACCEPT,        // as described above
  REJECT,        // "success" false whatever the file holds
  NO_SUCCESS,    // the second reply's payload has no "success"
  NUMERIC_TOKEN, // the first reply's "token" is a number
  NOT_JSON,      // the first reply is not JSON
  NO_PAYLOAD,    // the first reply has no "payload"
  SILENT,        // neither request is answered
  CLOSE,         // the first request makes the runtime close the connection
  ACCEPT_THEN_CLOSE, // as ACCEPT, and the second reply is followed by a normal close
  ACCEPT_THEN_DROP,  // as ACCEPT, and the second reply is followed by a shut socket,
                     // without the close handshake
};

class Runtime : public Endpoint {
public:
  // What a client asked for in its WebSocket handshake, as the headers say
  // it (a libwebsockets client writes its origin "origin" as
  // "http://origin").
  struct Handshake {
    std::string Path;
    std::string Origin;
    std::string Protocol;
    bool operator==(const Handshake&) const = default;
  };

  // Starts listening; IsRunning tells whether that worked.
  Runtime();
  // Stops serving (closing every connection) and removes the token folder.
  ~Runtime();

  bool IsRunning() const { return IsStarted(); }
  // The port it listens on; 0 when it is not running.
  int Port() const { return ListenPort; }
  // The folder the token files are named in; it exists while the runtime
  // does.
  const std::filesystem::path& Folder() const { return TokenFolder; }

  // Applies to the requests that arrive from now on.
  void SetAuthorization(Authorization mode);
  // The file named in the replies to the requests that arrive from now on,
  // written into the JSON as it stands (nothing is escaped); empty: a fresh
  // file in Folder each time.
  void SetTokenFile(std::string path);
  // The answer to every request, unless one is set for its id.
  void SetAcknowledgement(const Acknowledgement& answer);
  // The answer to the requests with this message id.
  void SetAcknowledgement(int64_t messageId, const Acknowledgement& answer);

  // Sends the text to every client connected now: as one frame whatever its
  // size, or with `fragment` above 0 as one message of fragments of at most
  // that many bytes.
  void Push(std::string text, size_t fragment = 0);
  // Sends the text to every client connected now as the first fragment of
  // a message whose rest never comes; nothing may be pushed after it.
  void PushUnfinished(std::string text);
  // Sends every client connected now `count` texts, the n-th (from 0) made
  // by `text(n)` only once the runtime has nothing else to write to that
  // client, so that a long stream costs the runtime one text at a time
  // while a slow client holds it back. `text` is called on the service
  // thread.
  void Stream(size_t count, std::function<std::string(size_t)> text);
  // Stops reading what every client connected now sends (true), so that it
  // backs up in the client's socket, or reads it again (false).
  void Stall(bool stalled);
  // Closes every client connection normally, after what was queued for it.
  void Close();
  // Sends every client connected now a ping, after what was queued for it.
  void Ping();
  // The pongs received so far, from every client; waits until there are
  // `count`.
  size_t Pongs() const;
  bool WaitForPongs(size_t count,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

  int ClientCount() const;
  // The handshakes of every client so far, in order.
  std::vector<Handshake> Handshakes() const;
  // Waits until exactly `count` clients are connected.
  bool WaitForClients(int count,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

  // The string value of the top-level member "action", empty when there is
  // none or it is not a string.
  static std::string Action(const std::string& text);
  // The integer value of the top-level member "messageId"; false, leaving
  // `id` as it was, when there is none or it is not an integer.
  static bool MessageId(const std::string& text, int64_t& id);

  // Conditions for WaitFor: a received text has the action; `count` texts
  // have arrived.
  static Condition HasAction(std::string action);
  static Condition HasCount(size_t count);

private:
  using Clock = std::chrono::steady_clock;

  // What the runtime keeps of one connected client (service thread only).
  struct Client {
    Channel Traffic;
    // Answers held back by a delay, by the time they are due.
    std::multimap<Clock::time_point, std::string> Later;
    std::string File;
    std::string Token;
  };

  int Handle(lws* wsi, int reason, void* in, size_t length) override;
  // -1 when the connection is to close.
  int Answer(lws* wsi, Client& client, const std::string& text);
  int Authorize(lws* wsi, Client& client, bool first);
  void Acknowledge(lws* wsi, Client& client, int64_t id);
  // Queues the held-back answers that are due and sets the timer for the
  // next one.
  void Release(lws* wsi, Client& client);

  int ListenPort = 0;
  std::filesystem::path TokenFolder;
  // Service thread only.
  std::map<lws*, Client> Clients;
  int TokenCount = 0;
  // Under the record's lock (Locked, Await).
  int Connected = 0;
  size_t PongCount = 0;
  Authorization Mode = Authorization::ACCEPT;
  std::string TokenFile;
  std::vector<Handshake> Shakes;
  Acknowledgement Answers;
  std::map<int64_t, Acknowledgement> AnswersById;
};

} // namespace Corvane::Test
