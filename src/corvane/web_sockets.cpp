#include "corvane/web_sockets.h"

#include "sorrel/system/console.h"
#include "sorrel/system/timer.h"

#include <libwebsockets.h>

#include <cstring>

namespace Corvane::Desktop {

using Sorrel::System::CallbackThread;
using Sorrel::System::Monitor;
using Sorrel::System::MonitorLock;
using Sorrel::System::PrintOutput;
using Sorrel::System::String;
using Sorrel::System::Substring;
using Sorrel::System::Timer;
using Sorrel::Structure::List;

namespace {

int ProtocolCallback(lws* client, lws_callback_reasons reason, void*, void* in, size_t length) {
  return WebSockets::Protocol(client, reason, in, length);
}

// One table for every transport of the process: writable callbacks are
// asked for per client connection, so the table needs no context of its
// own.
const lws_protocols PROTOCOLS[] = {
    {"default", &ProtocolCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// A scheduled event that only ends the wait of libwebsockets' service call.
void Alarm(lws_sorted_usec_list_t*) {}

// Whether libwebsockets holds bytes that only another service call moves
// and that no readable socket announces: the rest of a partial write, or
// bytes it has read and not yet handed over. Asked by the slot's holder.
bool Backlogged(lws_context* context, lws* client) {
  return (client && lws_partial_buffered(client)) || lws_service_adjust_timeout(context, 1, 0) == 0;
}

// What every servicing thread answers when libwebsockets asks which thread
// it runs on: the same for all, since only the slot's holder calls into
// libwebsockets, so that a change one of them makes never cancels its own
// service wait. Not 0, for which libwebsockets would stop asking.
constexpr int SERVICE_THREAD_ID = 1;

} // namespace

void WebSockets::QuietLibraryLog() {
  static const bool quiet = [] {
    lws_set_log_level(LLL_ERR | LLL_WARN, nullptr);
    return true;
  }();
  (void)quiet;
}

WebSockets::WebSockets() : ServiceThread(&Service, this) { QuietLibraryLog(); }

WebSockets::~WebSockets() { Disconnect(); }

bool WebSockets::Connect(const char* host, int32_t port, int32_t tls) {
  Disconnect();
  Opened = false;
  {
    MonitorLock hold(&Lock);
    StateCode = 0;
    Established = false;
    Watching = false;
    Closing = false;
    CloseSent = false;
    Urgent = false;
    Parked = false;
    Broken = false;
    Backlog = false;
    Engaged = false;
    Paused = false;
    Resume = false;
    Handle = -1;
  }
  // A message the last connection cut off is not the start of this one's.
  Fragments.Destroy();
  Traced.Reset();

  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = PROTOCOLS;
  info.gid = -1;
  info.uid = -1;
  info.user = this;
  lws_context* context = lws_create_context(&info);
  if (!context) {
    SORREL_ERROR("WebSockets::Connect - Failed to create libwebsocket context\n");
    End(STATE_ERROR);
    return false;
  }

  // Nobody services before Context is set, so this thread may still call
  // into the context.
  lws_client_connect_info connection{};
  connection.context = context;
  connection.address = host;
  connection.port = port;
  connection.ssl_connection = tls;
  connection.path = "/";
  connection.host = host;
  connection.origin = "origin";
  connection.protocol = "default";
  connection.ietf_version_or_minus_one = -1;
  // libwebsockets clears Client when the connection goes.
  connection.pwsi = &Client;
  if (!lws_client_connect_via_info(&connection)) {
    SORREL_ERROR("WebSockets::Connect - Failed to create libwebsocket connection\n");
    lws_context_destroy(context);
    End(STATE_ERROR);
    return false;
  }

  {
    MonitorLock hold(&Lock);
    Context = context;
    // A reader that waited through the end of the connection before asks
    // for the slot: it may take it now, and the service thread leaves the
    // slot to it.
    Lock.Notify();
  }
  Connected = true;
  ServiceThread = CallbackThread(&Service, this);
  ServiceThread.Start();

  bool open = false;
  // A service thread that could not start has written its line; nobody
  // would make the handshake.
  if (ServiceThread.Handle.Value() == 0) {
    End(STATE_ERROR);
  } else {
    MonitorLock hold(&Lock);
    Lock.Wait(CONNECT_LIMIT, [this] { return Established || IsEnded(StateCode); });
    open = Established && !IsEnded(StateCode);
  }
  if (!open) {
    SORREL_ERROR("WebSockets::Connect - Failed to create libwebsocket connection\n");
    Disconnect();
  }
  Opened = open;
  return open;
}

bool WebSockets::Disconnect() {
  lws_context* context = nullptr;
  {
    MonitorLock hold(&Lock);
    context = Context;
    Context = nullptr;
    if (context)
      Ring(true);
    Rouse();
  }
  Connected = false;
  if (!context)
    return true;
  // Every thread must have left the context before it is destroyed: the
  // cancel wakes the slot's holder, which sees Context gone and frees it.
  lws_cancel_service(context);
  ServiceThread.Join();
  {
    MonitorLock hold(&Lock);
    Lock.Wait(-1, [this] { return Slot == Holder::NOBODY && Watchers == 0; });
  }
  lws_context_destroy(context);
  End(STATE_DESTROYED);
  return true;
}

WebSockets::Room::~Room() {
  if (Held)
    Transport.Unreserve();
}

bool WebSockets::Room::Reserve() {
  if (!Held)
    Held = Transport.Reserve();
  return Held;
}

uint64_t WebSockets::Room::Queue(const String& text) {
  if (!Reserve())
    return 0;
  Held = false;
  return Transport.Fill(text);
}

bool WebSockets::Write(const String& text, int32_t milliseconds) {
  Room room(*this);
  const uint64_t ticket = room.Queue(text);
  if (ticket == 0)
    return false;
  AwaitWritten(ticket, milliseconds);
  return true;
}

bool WebSockets::Claim() {
  for (int32_t occupied = Occupied.load(); occupied < WriteLimit;)
    if (Occupied.compare_exchange_weak(occupied, occupied + 1))
      return true;
  return false;
}

bool WebSockets::Reserve() {
  if (Claim())
    return true;
  MonitorLock hold(&Lock);
  // Only a connection that writes makes room.
  const auto live = [this] { return Context && Established && !IsEnded(StateCode); };
  if (!live()) {
    if (Claim())
      return true;
    SORREL_ERROR("WebSockets::Write - Write queue full (%d texts) and no connection to empty "
                 "it: text refused\n",
                 WriteLimit);
    return false;
  }
  // A writer that finds the slot free services the connection itself while
  // it waits: so a writer on the listen thread, or inside a callback, writes
  // rather than waits for itself. Room that shows is taken at once, by this
  // writer or by one that never waited.
  const Timer watch;
  ++Crowded;
  bool claimed = Claim();
  for (int32_t left = watch.Remaining(ROOM_LIMIT); !claimed && left > 0 && live();
       left = watch.Remaining(ROOM_LIMIT)) {
    Serve(left, false, [&] { return HasRoom() || !live(); });
    claimed = live() && Claim();
  }
  --Crowded;
  if (claimed)
    return true;
  if (!live()) {
    SORREL_ERROR("WebSockets::Write - Write queue full (%d texts) and the connection ended: text "
                 "refused\n",
                 WriteLimit);
    return false;
  }
  SORREL_ERROR("WebSockets::Write - Write queue full (%d texts) for %d ms: text refused\n",
               WriteLimit, ROOM_LIMIT);
  return false;
}

void WebSockets::Unreserve() {
  Occupied.fetch_sub(1);
  MonitorLock hold(&Lock);
  if (Crowded > 0)
    Lock.Notify();
}

uint64_t WebSockets::Fill(const String& text) {
  // The copy is the frame the service thread writes from, made outside the
  // lock: the room libwebsockets wants before a frame's text, then the text.
  String frame;
  frame.Resize(LWS_PRE + text.Size);
  if (text.Size > 0)
    std::memcpy(frame.Data + LWS_PRE, text.Data, static_cast<size_t>(text.Size));
  MonitorLock hold(&Lock);
  WriteQueue.Append(String()).Reference().Acquire(frame);
  // While the slot's holder writes, it comes back to the queue by itself:
  // only a queue it has left needs a wake-up. A free slot is taken by the
  // AwaitWritten that follows, or by whoever takes it first, which looks at
  // the queue then.
  if (Context && !Watching && Slot != Holder::NOBODY) {
    Watching = true;
    lws_cancel_service(Context);
  }
  return ++Queued;
}

void WebSockets::AwaitWritten(uint64_t ticket, int32_t milliseconds) {
  MonitorLock hold(&Lock);
  // A writer that finds the slot free writes its text itself: no other
  // thread is woken for it. One that does not wait leaves it to a listen
  // thread that is awake (Engaged), which writes every text queued
  // meanwhile in its next round; and once a writer has written while the
  // listen thread watches, the next wakes it for the rest of a burst, so
  // that writers and the watcher do not take the slot from each other.
  const bool left = milliseconds == 0 && (Engaged || (Watchers > 0 && Written));
  if (Finished < ticket && Slot == Holder::NOBODY && Serviceable() && Established &&
      !IsEnded(StateCode)) {
    if (!left) {
      Written = Watchers > 0;
      Flush(ticket);
    } else if (!Engaged) {
      Engaged = true;
      Lookout.Wake();
    }
  }
  if (milliseconds == 0)
    return;
  ++Writers;
  Lock.Wait(milliseconds,
            [&] { return !Context || IsEnded(StateCode) || Finished >= ticket; });
  --Writers;
}

void WebSockets::Close(int32_t milliseconds) {
  MonitorLock hold(&Lock);
  if (!Context || !Established || IsEnded(StateCode))
    return;
  Closing = true;
  // A holder that has left the queue comes back to it; a free slot goes to
  // the service thread at once.
  if (Slot == Holder::NOBODY) {
    HandOver();
  } else if (!Watching) {
    Watching = true;
    lws_cancel_service(Context);
  }
  Lock.Wait(milliseconds, [this] { return !Context || IsEnded(StateCode); });
}

int32_t WebSockets::Discard() {
  MonitorLock hold(&Lock);
  const int32_t dropped = WriteQueue.Count;
  while (WriteQueue.Count > 0) {
    WriteQueue.RemoveAt(0);
    Finish();
  }
  return dropped;
}

bool WebSockets::Read(String& text, int32_t milliseconds) {
  MonitorLock hold(&Lock);
  Serve(milliseconds, false, [this] { return ReadQueue.Count > 0 || IsEnded(StateCode); });
  if (ReadQueue.Count == 0) {
    text.Erase();
    return false;
  }
  text.Acquire(ReadQueue.RemoveAt(0).Reference());
  Unpause();
  return true;
}

int32_t WebSockets::Take(List<String>& texts) {
  MonitorLock hold(&Lock);
  if (ReadQueue.Count > 0) {
    texts.Insert(ReadQueue);
    Unpause();
  }
  return StateCode;
}

bool WebSockets::Wait(int32_t milliseconds, const std::atomic<bool>* proceed) {
  const auto stopped = [proceed] { return proceed && !proceed->load(); };
  MonitorLock hold(&Lock);
  const auto found = [this] { return ReadQueue.Count > 0 || IsEnded(StateCode); };
  if (proceed)
    Engaged = true;
  Serve(milliseconds, proceed != nullptr, [&] { return found() || stopped(); });
  // A listen thread told to stop does not come back.
  if (proceed)
    Engaged = found() && !stopped();
  return found();
}

void WebSockets::Interrupt() {
  MonitorLock hold(&Lock);
  Engaged = false;
  Rouse();
  // A reader that services sleeps in libwebsockets, not on the lock.
  if (Slot == Holder::CALLER && Context)
    lws_cancel_service(Context);
}

int32_t WebSockets::ReadCount() {
  MonitorLock hold(&Lock);
  return ReadQueue.Count;
}

int32_t WebSockets::WriteCount() {
  MonitorLock hold(&Lock);
  return WriteQueue.Count;
}

void WebSockets::End(int32_t state) {
  MonitorLock hold(&Lock);
  // Texts received before the end are queued before it shows.
  Deliver();
  if (!IsEnded(StateCode))
    StateCode = state;
  Handle = -1;
  Rouse();
}

void WebSockets::Deliver() {
  if (Incoming.Count == 0)
    return;
  // Never more than the limit and the texts of the message that reached
  // it: the holder stops reading the socket then (Throttle).
  ReadQueue.Insert(Incoming);
  Unpause();
  Rouse();
}

void WebSockets::Unpause() {
  Unread = ReadQueue.Count;
  if (!Paused || Resume || ReadQueue.Count >= ReadLimit)
    return;
  Resume = true;
  // A holder sleeps in libwebsockets; a free slot goes to the service
  // thread at once, since Resume is Pending.
  if (Slot != Holder::NOBODY) {
    if (Context)
      lws_cancel_service(Context);
  } else {
    HandOver();
  }
}

void WebSockets::Rouse() {
  Lock.Notify();
  if (Watchers > 0)
    Lookout.Wake();
}

void WebSockets::Finish() {
  ++Finished;
  Occupied.fetch_sub(1);
  // Readers sleep on the same lock and have nothing new to see: a finished
  // write wakes its sleepers only while a writer waits among them, for its
  // text or for room.
  if (Writers > 0 || Crowded > 0)
    Lock.Notify();
}

int WebSockets::Protocol(lws* client, int reason, void* in, size_t length) {
  if (!client)
    return 0;
  auto* self = static_cast<WebSockets*>(lws_context_user(lws_get_context(client)));
  if (reason == LWS_CALLBACK_GET_THREAD_ID) {
    // Asked as servicing starts, then at every change of what libwebsockets
    // waits for on a socket, on the thread that makes it.
    if (self && client == self->Client && !self->Requesting)
      self->Stirred = true;
    return SERVICE_THREAD_ID;
  }
  if (!self)
    return -1;
  switch (reason) {
  case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
    PrintOutput("WebSockets::Protocol - ERROR\n");
    self->End(STATE_ERROR);
    return 0;
  case LWS_CALLBACK_CLIENT_ESTABLISHED:
    PrintOutput("WebSockets::Protocol - ESTABLISHED\n");
    {
      MonitorLock hold(&self->Lock);
      self->Established = true;
      self->Handle = lws_get_socket_fd(client);
      self->Lock.Notify();
    }
    // Texts written before the connection was made go out now.
    self->Attend(client);
    return 0;
  case LWS_CALLBACK_CLIENT_CLOSED:
    PrintOutput("WebSockets::Protocol - CLOSED\n");
    self->End(STATE_CLOSED);
    return 0;
  case LWS_CALLBACK_CLIENT_RECEIVE:
    return self->Receive(client, in, length);
  case LWS_CALLBACK_CLIENT_WRITEABLE:
    return self->Send(client);
  case LWS_CALLBACK_WSI_CREATE: {
    PrintOutput("WebSockets::Protocol - CREATE\n");
    MonitorLock hold(&self->Lock);
    if (!IsEnded(self->StateCode))
      self->StateCode = STATE_CREATED;
    return 0;
  }
  case LWS_CALLBACK_WSI_DESTROY:
    PrintOutput("WebSockets::Protocol - DESTROY\n");
    self->End(STATE_DESTROYED);
    return 0;
  case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
    // A Write, or a reader that made room in a paused read queue, woke the
    // slot's holder.
    self->Attend(self->Client);
    return 0;
  default:
    return 0;
  }
}

int WebSockets::Receive(lws* client, const void* bytes, size_t length) {
  const char* text = static_cast<const char*>(bytes);
  // The trace shows the bytes where they lie, unless a token is hidden.
  const Substring shown = Traced.Show(text, static_cast<int>(length), Shown);
  PrintOutput("rx %d '%.*s'\n", static_cast<int>(length), shown.Size, shown.Data ? shown.Data : "");
  // The rest of the frame is announced with its first bytes: a message that
  // cannot fit is dropped before it is read on.
  const size_t announced = length + lws_remaining_packet_payload(client);
  if (announced > static_cast<size_t>(MESSAGE_LIMIT - Fragments.Size)) {
    SORREL_ERROR("WebSockets::Protocol - Message over %d bytes discarded\n", MESSAGE_LIMIT);
    Fragments.Destroy();
    Traced.Reset();
    End(STATE_ERROR);
    return -1;
  }
  if (Fragments.Remaining() < static_cast<int>(announced))
    Fragments.Reserve(static_cast<int>(announced));
  Fragments.Append(text, static_cast<int>(length));
  if (!lws_is_final_fragment(client) || lws_remaining_packet_payload(client) > 0)
    return 0;
  // One read from the socket often holds many messages: they are queued,
  // and a sleeping reader woken, once for all of them when the service
  // round ends (Service).
  Incoming.Append(String()).Reference().Acquire(Fragments);
  Traced.Reset();
  Throttle(client);
  return 0;
}

int WebSockets::Send(lws* client) {
  // libwebsockets stopped waiting for the socket to take more just before
  // this callback: a change of its own, but no reply it owes the peer.
  Stirred = false;
  String frame;
  {
    MonitorLock hold(&Lock);
    Watching = WriteQueue.Count > 0;
    if (!Watching) {
      if (!Closing || CloseSent)
        return 0;
      // Every text is written (a writable callback comes only once
      // libwebsockets holds no part of a frame): the close frame follows
      // them, and the connection closes when the peer answers it. Asked
      // twice, libwebsockets would close at once.
      CloseSent = true;
      lws_close_reason(client, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
      return -1;
    }
    frame.Acquire(WriteQueue.RemoveAt(0).Reference());
  }
  // The queue holds frames (Queue): the text stands after the room.
  const int size = frame.Size - LWS_PRE;
  char* const text = frame.Data + LWS_PRE;
  // Traced first: a client's frame is masked where it lies as it is written.
  PrintOutput("wx %d '%.*s'\n", size, size, text);
  const int written = lws_write(client, reinterpret_cast<unsigned char*>(text),
                                static_cast<size_t>(size), LWS_WRITE_TEXT);
  bool again = false;
  {
    MonitorLock hold(&Lock);
    Finish();
    again = WriteQueue.Count > 0 || (Closing && !CloseSent);
    Watching = again;
  }
  if (written < size) {
    SORREL_ERROR("WebSockets::Protocol - Error %d writing to socket\n", written);
    return -1;
  }
  if (again)
    Request([client] { lws_callback_on_writable(client); });
  return 0;
}

void WebSockets::Attend(lws* client) {
  bool pending = false;
  bool resume = false;
  {
    MonitorLock hold(&Lock);
    pending = client && (WriteQueue.Count > 0 || (Closing && !CloseSent));
    Watching = pending;
    // Without a connection there is nothing left to read again.
    resume = Resume;
    if (resume) {
      Resume = false;
      Paused = false;
    }
  }
  if (resume && client)
    Request([client] { lws_rx_flow_control(client, 1); });
  if (pending)
    Request([client] { lws_callback_on_writable(client); });
}

void WebSockets::Throttle(lws* client) {
  // Only the holder changes Paused, so it reads it without Lock.
  if (Paused || Incoming.Count + Unread.load() < ReadLimit)
    return;
  {
    MonitorLock hold(&Lock);
    if (ReadQueue.Count + Incoming.Count < ReadLimit)
      return;
    Paused = true;
  }
  // libwebsockets keeps what it has read already and hands it over once
  // reading is allowed again (Attend).
  Request([client] { lws_rx_flow_control(client, 0); });
}

template <typename Call> void WebSockets::Request(Call call) {
  Requesting = true;
  call();
  Requesting = false;
}

int WebSockets::Round(lws_context* context, int timeout, bool& backlog) {
  Stirred = false;
  const int result = lws_service(context, timeout);
  backlog = Stirred || Backlogged(context, Client);
  return result;
}

bool WebSockets::Serviceable() const { return Context && !Broken; }

bool WebSockets::Pending() const {
  return WriteQueue.Count > 0 || (Closing && !CloseSent) || Resume;
}

bool WebSockets::Unwatched() const { return Pending() || (Backlog && Watchers > 0); }

void WebSockets::Release(int result, bool caller) {
  Deliver();
  Slot = Holder::NOBODY;
  if (result < 0) {
    // libwebsockets gave up on the context: the transport ends, and nobody
    // services it again.
    Broken = true;
    if (!IsEnded(StateCode))
      StateCode = STATE_ERROR;
    Rouse();
  }
  // Readers that asked for the slot, and a Disconnect, wait for it here.
  if (Askers > 0 || !Context)
    Lock.Notify();
  if (caller) {
    Freed = Timer::Nanoseconds();
    HandOver();
  }
}

void WebSockets::HandOver() {
  if (Askers > 0 || !Serviceable())
    return;
  if (Unwatched())
    Ring(true);
  else if (Parked && Watchers == 0)
    Ring(false);
}

void WebSockets::Ring(bool urgent) {
  Urgent = Urgent || urgent;
  Parked = false;
  MonitorLock hold(&Bell);
  Rung = true;
  Bell.Notify();
}

void WebSockets::Doze(int32_t milliseconds) {
  MonitorLock hold(&Bell);
  Bell.Wait(milliseconds, [this] { return Rung; });
  Rung = false;
}

template <typename Ready> bool WebSockets::Serve(int32_t milliseconds, bool watching, Ready ready) {
  const Timer watch;
  // A watcher services only in rounds that do not block, and sleeps on the
  // socket with the slot free; once libwebsockets has work that the socket
  // does not announce, it services as any reader does.
  watching = watching && Lookout.IsMade();
  // The first watch of a wait needs no round before it when the last
  // holder's left nothing to do: a round follows each watch.
  bool rounded = false;
  for (;;) {
    if (ready())
      return true;
    int32_t left = watch.Remaining(milliseconds);
    if (left == 0)
      return false;
    if (watching && !rounded && Slot == Holder::NOBODY && Watchable()) {
      rounded = true;
      Enlist();
      Watch(left, ready);
      continue;
    }
    if (Slot != Holder::NOBODY || !Serviceable()) {
      // The service thread hands the slot over once its service call
      // returns; another caller's turn ends by itself.
      ++Askers;
      if (Slot == Holder::SERVICE_THREAD && Context)
        lws_cancel_service(Context);
      Lock.Wait(left, [&] { return ready() || (Slot == Holder::NOBODY && Serviceable()); });
      --Askers;
      left = watch.Remaining(milliseconds);
      if (ready() || left == 0) {
        // A slot this reader leaves free goes on as the holder's would.
        if (Askers == 0 && Slot == Holder::NOBODY)
          HandOver();
        return ready();
      }
      // Another caller took the slot first: this reader asks again.
      if (Slot != Holder::NOBODY || !Serviceable())
        continue;
    }
    Slot = Holder::CALLER;
    Urgent = false;
    lws_context* const context = Context;
    Lock.Leave();
    // Texts queued while the slot was free go out in this turn.
    Attend(Client);
    if (watching) {
      rounded = true;
      watching = WatchTurn(context, left, ready);
      continue;
    }
    // libwebsockets sleeps until there is traffic: the alarm, a moment
    // after the time-out so that the service call does not wake before it,
    // ends that sleep.
    lws_sorted_usec_list_t alarm{};
    if (left > 0)
      lws_sul_schedule(context, 0, &alarm, &Alarm,
                       (static_cast<lws_usec_t>(left) + 1) * LWS_US_PER_MS);
    int result = 0;
    for (;;) {
      bool backlog = false;
      result = Round(context, 0, backlog);
      Lock.Enter();
      Backlog = backlog;
      Deliver();
      if (result < 0 || ready() || Context != context || watch.Remaining(milliseconds) == 0)
        break;
      Lock.Leave();
    }
    // Texts queued meanwhile are written before the slot goes: else the
    // service thread would have to take it for them, and this reader ask
    // for it back.
    if (result >= 0 && Context == context && WriteQueue.Count > 0 && Established &&
        !IsEnded(StateCode))
      result = Drain(context, Queued);
    lws_sul_cancel(&alarm);
    Release(result, true);
  }
}

bool WebSockets::Watchable() const {
  // The rest of a message under way comes in pieces one right after the
  // other: servicing, a piece costs one wait in libwebsockets, where
  // watching costs a second on the socket before it.
  // A paused socket stays readable: the watcher would not sleep.
  return Handle >= 0 && Fragments.Size == 0 && !Pending() && !Backlog && !Closing && !Paused &&
         Askers == 0 && Serviceable() && Established && !IsEnded(StateCode);
}

template <typename Ready>
bool WebSockets::WatchTurn(lws_context* context, int32_t left, Ready ready) {
  bool backlog = false;
  int result = Round(context, -1, backlog);
  Lock.Enter();
  Backlog = backlog;
  Deliver();
  if (result >= 0 && Context == context && WriteQueue.Count > 0 && Established &&
      !IsEnded(StateCode))
    result = Drain(context, Queued);
  // Whatever would need a service call without traffic (a text to write, a
  // close, a backlog) sends the watcher back to servicing; so does a reader
  // that asked for the slot meanwhile. The watcher counts from before the
  // slot is free, so that freeing it does not ring the service thread.
  const bool watch = !ready() && result >= 0 && Context == context && Watchable();
  if (watch)
    Enlist();
  Release(result, true);
  if (!watch)
    return ready();
  Watch(left, ready);
  return true;
}

void WebSockets::Enlist() {
  ++Watchers;
  Engaged = false;
  Written = false;
}

template <typename Ready> void WebSockets::Watch(int32_t left, Ready ready) {
  const int handle = Handle;
  Lock.Leave();
  // libwebsockets' own timers run only when it is serviced: the watch ends
  // within WATCH_LIMIT for a round that runs them.
  Lookout.Wait(handle, Sorrel::Network::SELECT_READ,
               left < 0 ? WATCH_LIMIT : std::min(left, WATCH_LIMIT));
  Lock.Enter();
  --Watchers;
  Engaged = true;
  // To the service thread the watcher held the slot until now: its lease
  // runs from here.
  Freed = Timer::Nanoseconds();
  // Disconnect waits for the watchers before the socket goes. A watcher
  // that leaves Serve hands the slot over as a holder's turn does, for the
  // service thread sleeps until then.
  if (Watchers == 0) {
    if (!Context)
      Lock.Notify();
    else if (Slot == Holder::NOBODY && ready())
      HandOver();
  }
}

int WebSockets::Drain(lws_context* context, uint64_t ticket) {
  uint64_t done = Finished;
  Lock.Leave();
  Attend(Client);
  for (;;) {
    // A round that does not block: a socket that takes nothing now leaves
    // the rest to the next holder.
    bool backlog = false;
    const int result = Round(context, -1, backlog);
    Lock.Enter();
    Backlog = backlog;
    const bool wrote = Finished > done;
    done = Finished;
    if (result < 0 || done >= ticket || !wrote || Context != context || Askers > 0)
      return result;
    Lock.Leave();
  }
}

void WebSockets::Flush(uint64_t ticket) {
  Slot = Holder::CALLER;
  Urgent = false;
  Release(Drain(Context, ticket), true);
}

void WebSockets::Service(CallbackThread* thread) {
  auto* self = static_cast<WebSockets*>(thread->Context);
  Monitor& lock = self->Lock;
  lock.Enter();
  lws_context* const context = self->Context;
  // Set once a caller has held the slot: the service thread then leaves it
  // free for LEASE before it takes it back.
  bool lease = false;
  while (context && self->Context == context && !self->Broken) {
    // A watcher counts as holding the slot while nothing waits to be
    // written: the socket wakes it.
    const bool held = self->Slot != Holder::NOBODY || self->Askers > 0 ||
                      (self->Watchers > 0 && !self->Unwatched());
    if (held || (lease && !self->Urgent)) {
      // While callers take and free the slot in turn, nobody rings this
      // thread: it sleeps until LEASE has passed since a caller last freed
      // the slot, then looks again. Only a caller that has kept the slot
      // longer than that leaves it parked, to be rung when it frees it.
      const int64_t left = int64_t{LEASE} * 1000000 - (Timer::Nanoseconds() - self->Freed);
      if (held || left > 0) {
        self->Parked = left <= 0;
        lock.Leave();
        self->Doze(left > 0 ? static_cast<int32_t>((left + 999999) / 1000000) : -1);
        lock.Enter();
        lease = true;
        continue;
      }
    }
    lease = false;
    // A text queued while the slot was free woke nobody: it goes out in
    // this turn, as one a writer rang for does; so does a read queue that
    // has room again.
    const bool pending = self->Pending();
    self->Urgent = false;
    self->Slot = Holder::SERVICE_THREAD;
    lock.Leave();
    if (pending)
      self->Attend(self->Client);
    // The service call sleeps until there is traffic or a cancel.
    bool backlog = false;
    const int result = self->Round(context, 0, backlog);
    lock.Enter();
    self->Backlog = backlog;
    self->Release(result, false);
  }
  lock.Leave();
}

} // namespace Corvane::Desktop
