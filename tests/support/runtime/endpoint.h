#pragma once

// What the stand-in runtime and the raw client share: a libwebsockets context
// served by a thread of its own, the texts it received, and the traffic of
// one WebSocket connection.
//
// Nothing here uses Sorrel or the adapter: these doubles test the adapter's
// transport and must not share its faults.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct lws;
struct lws_context;
struct lws_context_creation_info;

namespace Corvane::Test {

// The traffic of one WebSocket connection, used on its service thread only.
// Received pieces are joined into whole messages; queued texts go out one
// frame (or one fragment) per writable callback, in the order queued.
class Channel {
public:
  // Adds the bytes of one receive callback. True when they end a message,
  // which is then moved into `text`.
  bool Receive(lws* wsi, const void* bytes, size_t length, std::string& text);
  // Queues a text frame. With `fragment` above 0 the text goes out as
  // fragments of at most that many bytes (one message of several frames);
  // with 0, as one frame whatever its size. Asks for a writable callback.
  void Queue(lws* wsi, std::string text, size_t fragment = 0);
  // Queues the first fragment of a message whose rest never comes: nothing
  // may be queued after it.
  void QueueUnfinished(lws* wsi, std::string text);
  // Queues a normal close behind the texts already queued.
  void QueueClose(lws* wsi);
  // Queues a ping (no payload) behind the texts already queued.
  void QueuePing(lws* wsi);
  // Queues the end of the connection without the close handshake behind
  // the texts already queued: the socket is shut down both ways, as by a
  // peer that goes away.
  void QueueDrop(lws* wsi);
  // Queues `count` text frames, the n-th (from 0) made by `text(n)` only
  // when nothing else waits to be written, so that a long stream holds one
  // text at a time and the answers queued meanwhile go out in between; a
  // writable callback writes several of them while the socket takes them.
  // A stream queued while another runs follows it.
  void QueueStream(lws* wsi, size_t count, const std::function<std::string(size_t)>& text);
  // For the writable callback: writes the next frame or fragment and asks
  // again while more is queued. -1 when the connection is to close now (a
  // queued close was reached, or a write failed); 0 otherwise.
  int Write(lws* wsi);

private:
  // The most texts of a stream written in one writable callback.
  static constexpr int STREAM_BURST = 64;

  // Writes the next frame or fragment of Pending, if any: 0, or -1 as Write.
  int WriteNext(lws* wsi);

  struct Outgoing {
    enum Kind { TEXT, UNFINISHED, CLOSE, PING, DROP };
    std::string Text;
    size_t Fragment = 0;
    size_t Offset = 0;
    Kind What = TEXT;
  };

  struct Stream {
    std::function<std::string(size_t)> Text;
    size_t Next = 0;
    size_t Count = 0;
  };

  std::string Partial;
  std::deque<Outgoing> Pending;
  std::deque<Stream> Streams;
  std::vector<unsigned char> Frame;
};

// A libwebsockets context with a service thread, serving the one protocol
// "default". Derived classes handle its callbacks on that thread (Handle);
// the endpoint itself runs the posted commands when the service wait is
// cancelled. A derived destructor calls Stop first, while its own members
// still exist.
//
// Received texts are recorded in arrival order; any thread may read them or
// wait for a condition over them.
class Endpoint {
public:
  using Texts = std::vector<std::string>;
  using Condition = std::function<bool(const Texts&)>;

  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // A copy of every text received so far.
  Texts Received() const;
  size_t ReceivedCount() const;
  // Empties the record (a benchmark forgets what it has counted).
  void Forget();
  // Waits until the condition holds over the record; false when the limit
  // passed first. The condition runs under the record's lock.
  bool WaitFor(const Condition& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

protected:
  Endpoint();
  virtual ~Endpoint();

  // A callback of the protocol for one of the endpoint's connections, on the
  // service thread: 0, or -1 to close the connection.
  virtual int Handle(lws* wsi, int reason, void* in, size_t length) = 0;

  // Creates the context (protocol "default", this endpoint as its user data)
  // and starts the service thread, named as a helper of the test's own
  // (support/processor_use.h) so that no measure of the adapter counts it;
  // false when libwebsockets refuses the context.
  bool Start(lws_context_creation_info& info);
  // Ends the service thread, then destroys the context (closing every
  // connection); nothing when not started.
  void Stop();
  bool IsStarted() const { return Context != nullptr; }
  lws_context* ContextOf() const { return Context; }

  // Runs the command on the service thread, after those posted before it.
  void Post(std::function<void()> command);

  // Adds a text to the record and wakes the waiters.
  void Record(std::string text);
  // Runs the work under the record's lock, which also guards state of the
  // derived class, and wakes the waiters; Await waits for a predicate over
  // that state.
  void Locked(const std::function<void()>& work) const;
  bool Await(const std::function<bool()>& predicate, std::chrono::milliseconds limit) const;

private:
  static int Dispatch(lws* wsi, int reason, void* in, size_t length);
  void Serve();

  lws_context* Context = nullptr;
  std::thread ServiceThread;
  std::atomic<bool> Serving{false};

  mutable std::mutex Guard;
  mutable std::condition_variable Changed;
  Texts Arrived;
  std::vector<std::function<void()>> Commands;
  // The conditions threads wait for now; a change wakes them only when one
  // of these holds.
  mutable std::vector<const std::function<bool()>*> Awaited;
};

} // namespace Corvane::Test
