#include "support/runtime/endpoint.h"

#include "support/processor_use.h"

#include <libwebsockets.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Corvane::Test {

namespace {

// libwebsockets writes notices for every connection unless told otherwise;
// the setting is process-wide.
void QuietLibraryLog() {
  static const bool quiet = [] {
    lws_set_log_level(LLL_ERR | LLL_WARN, nullptr);
    return true;
  }();
  (void)quiet;
}

} // namespace

bool Channel::Receive(lws* wsi, const void* bytes, size_t length, std::string& text) {
  Partial.append(static_cast<const char*>(bytes), length);
  if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) != 0)
    return false;
  text = std::move(Partial);
  Partial.clear();
  return true;
}

void Channel::Queue(lws* wsi, std::string text, size_t fragment) {
  Pending.push_back(Outgoing{std::move(text), fragment, 0, Outgoing::TEXT});
  lws_callback_on_writable(wsi);
}

void Channel::QueueUnfinished(lws* wsi, std::string text) {
  Pending.push_back(Outgoing{std::move(text), 0, 0, Outgoing::UNFINISHED});
  lws_callback_on_writable(wsi);
}

void Channel::QueueClose(lws* wsi) {
  Pending.push_back(Outgoing{std::string(), 0, 0, Outgoing::CLOSE});
  lws_callback_on_writable(wsi);
}

void Channel::QueuePing(lws* wsi) {
  Pending.push_back(Outgoing{std::string(), 0, 0, Outgoing::PING});
  lws_callback_on_writable(wsi);
}

void Channel::QueueDrop(lws* wsi) {
  Pending.push_back(Outgoing{std::string(), 0, 0, Outgoing::DROP});
  lws_callback_on_writable(wsi);
}

void Channel::QueueStream(lws* wsi, size_t count, const std::function<std::string(size_t)>& text) {
  if (count == 0)
    return;
  Streams.push_back(Stream{text, 0, count});
  lws_callback_on_writable(wsi);
}

int Channel::Write(lws* wsi) {
  // A stream's texts go out several to a callback while the socket takes
  // each whole (libwebsockets holds nothing back), as from a runtime that
  // pushes as fast as it can; anything else goes out one frame per
  // callback.
  for (int burst = 0; burst < STREAM_BURST; ++burst) {
    const bool streamed = Pending.empty() && !Streams.empty();
    if (streamed) {
      Stream& stream = Streams.front();
      Pending.push_back(Outgoing{stream.Text(stream.Next), 0, 0, Outgoing::TEXT});
      if (++stream.Next == stream.Count)
        Streams.pop_front();
    }
    if (const int result = WriteNext(wsi); result != 0)
      return result;
    if (!streamed || !Pending.empty() || Streams.empty() || lws_partial_buffered(wsi))
      break;
  }
  if (!Pending.empty() || !Streams.empty())
    lws_callback_on_writable(wsi);
  return 0;
}

int Channel::WriteNext(lws* wsi) {
  if (Pending.empty())
    return 0;
  Outgoing& next = Pending.front();
  switch (next.What) {
  case Outgoing::CLOSE:
    // libwebsockets sends the close frame and waits for the peer's; a
    // second -1 from a later writable callback would close the socket at
    // once, so the close is asked for once.
    Pending.pop_front();
    lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
    return -1;
  case Outgoing::DROP:
    // Everything before it has been written whole: a writable callback
    // comes only once libwebsockets holds nothing back. What libwebsockets
    // then tries to send of its close fails on the shut socket.
    Pending.pop_front();
    shutdown(lws_get_socket_fd(wsi), SHUT_RDWR);
    return -1;
  case Outgoing::PING: {
    // libwebsockets writes no ping without a payload.
    static constexpr char PAYLOAD[] = "ping";
    Pending.pop_front();
    Frame.resize(LWS_PRE + sizeof PAYLOAD - 1);
    std::memcpy(Frame.data() + LWS_PRE, PAYLOAD, sizeof PAYLOAD - 1);
    return lws_write(wsi, Frame.data() + LWS_PRE, sizeof PAYLOAD - 1, LWS_WRITE_PING) < 0 ? -1 : 0;
  }
  default:
    break;
  }
  const size_t rest = next.Text.size() - next.Offset;
  const size_t size = next.Fragment > 0 ? std::min(next.Fragment, rest) : rest;
  const bool whole = size == rest;
  const bool last = whole && next.What != Outgoing::UNFINISHED;
  int protocol = next.Offset == 0 ? LWS_WRITE_TEXT : LWS_WRITE_CONTINUATION;
  if (!last)
    protocol |= LWS_WRITE_NO_FIN;
  Frame.resize(LWS_PRE + size);
  std::memcpy(Frame.data() + LWS_PRE, next.Text.data() + next.Offset, size);
  const int written =
      lws_write(wsi, Frame.data() + LWS_PRE, size, static_cast<lws_write_protocol>(protocol));
  if (written < 0 || static_cast<size_t>(written) < size)
    return -1;
  next.Offset += size;
  if (whole)
    Pending.pop_front();
  return 0;
}

Endpoint::Endpoint() = default;

Endpoint::~Endpoint() { Stop(); }

bool Endpoint::Start(lws_context_creation_info& info) {
  static const lws_protocols protocols[] = {
      {"default",
       [](lws* wsi, lws_callback_reasons reason, void*, void* in, size_t length) {
         return Dispatch(wsi, reason, in, length);
       },
       0, 0, 0, nullptr, 0},
      {nullptr, nullptr, 0, 0, 0, nullptr, 0},
  };
  QuietLibraryLog();
  info.protocols = protocols;
  info.user = this;
  Context = lws_create_context(&info);
  if (!Context)
    return false;
  Serving = true;
  ServiceThread = std::thread([this] { Serve(); });
  pthread_setname_np(ServiceThread.native_handle(), Sorrel::Test::HELPER_THREAD_NAME);
  return true;
}

void Endpoint::Serve() {
  // The service call sleeps until there is traffic or a cancel; Stop cancels.
  while (Serving.load())
    if (lws_service(Context, 0) < 0)
      break;
}

void Endpoint::Stop() {
  if (!Context)
    return;
  Serving = false;
  lws_cancel_service(Context);
  ServiceThread.join();
  lws_context_destroy(Context);
  Context = nullptr;
}

void Endpoint::Post(std::function<void()> command) {
  {
    std::lock_guard<std::mutex> hold(Guard);
    Commands.push_back(std::move(command));
  }
  lws_cancel_service(Context);
}

int Endpoint::Dispatch(lws* wsi, int reason, void* in, size_t length) {
  if (!wsi)
    return 0;
  auto* self = static_cast<Endpoint*>(lws_context_user(lws_get_context(wsi)));
  if (reason != LWS_CALLBACK_EVENT_WAIT_CANCELLED)
    return self->Handle(wsi, reason, in, length);
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> hold(self->Guard);
    due.swap(self->Commands);
  }
  for (auto& command : due)
    command();
  return 0;
}

void Endpoint::Record(std::string text) {
  Locked([&] { Arrived.push_back(std::move(text)); });
}

void Endpoint::Locked(const std::function<void()>& work) const {
  std::lock_guard<std::mutex> hold(Guard);
  work();
  // Waking a waiter whose condition still fails would only cost it a turn.
  for (const auto* predicate : Awaited)
    if ((*predicate)()) {
      Changed.notify_all();
      break;
    }
}

bool Endpoint::Await(const std::function<bool()>& predicate,
                     std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> hold(Guard);
  Awaited.push_back(&predicate);
  const bool held = Changed.wait_for(hold, limit, predicate);
  Awaited.erase(std::find(Awaited.begin(), Awaited.end(), &predicate));
  return held;
}

Endpoint::Texts Endpoint::Received() const {
  std::lock_guard<std::mutex> hold(Guard);
  return Arrived;
}

size_t Endpoint::ReceivedCount() const {
  std::lock_guard<std::mutex> hold(Guard);
  return Arrived.size();
}

void Endpoint::Forget() {
  std::lock_guard<std::mutex> hold(Guard);
  Arrived.clear();
}

bool Endpoint::WaitFor(const Condition& condition, std::chrono::milliseconds limit) const {
  return Await([&] { return condition(Arrived); }, limit);
}

} // namespace Corvane::Test
