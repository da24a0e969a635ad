#include "corvane/web_sockets.h"

#include "sorrel/system/console.h"
#include "sorrel/system/timer.h"

#include <libwebsockets.h>

#include <cstring>

namespace Corvane::Desktop {

using Sorrel::System::CallbackThread;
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
  }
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

  // No service thread runs yet, so this thread may still call into the
  // context.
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
  }
  Connected = true;
  ServiceThread = CallbackThread(&Service, this);
  ServiceThread.Start();

  bool open = false;
  {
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
  }
  Connected = false;
  if (!context)
    return true;
  // The service thread must have left the context before it is destroyed.
  lws_cancel_service(context);
  ServiceThread.Join();
  lws_context_destroy(context);
  End(STATE_DESTROYED);
  return true;
}

bool WebSockets::Write(const String& text, int32_t milliseconds) {
  AwaitWritten(Queue(text), milliseconds);
  return true;
}

uint64_t WebSockets::Queue(const String& text) {
  // The copy is the frame the service thread writes from, made outside the
  // lock: the room libwebsockets wants before a frame's text, then the text.
  String frame;
  frame.Resize(LWS_PRE + text.Size);
  if (text.Size > 0)
    std::memcpy(frame.Data + LWS_PRE, text.Data, static_cast<size_t>(text.Size));
  MonitorLock hold(&Lock);
  if (WriteQueue.Count > WriteLimit) {
    SORREL_ERROR("WebSockets::Write - Reached write queue limit %d !\n", WriteLimit);
    WriteQueue.RemoveAt(0);
    Finish();
  }
  WriteQueue.Append(String()).Reference().Acquire(frame);
  // While the service thread writes, it comes back to the queue by itself:
  // only a queue it has left needs a wake-up.
  if (Context && !Watching) {
    Watching = true;
    lws_cancel_service(Context);
  }
  return ++Queued;
}

void WebSockets::AwaitWritten(uint64_t ticket, int32_t milliseconds) {
  if (milliseconds == 0)
    return;
  MonitorLock hold(&Lock);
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
  // A service thread that has left the queue comes back to it.
  if (!Watching) {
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
  Lock.Wait(milliseconds, [this] { return ReadQueue.Count > 0 || IsEnded(StateCode); });
  if (ReadQueue.Count == 0) {
    text.Erase();
    return false;
  }
  text.Acquire(ReadQueue.RemoveAt(0).Reference());
  Unread = ReadQueue.Count > 0;
  return true;
}

int32_t WebSockets::Take(List<String>& texts) {
  MonitorLock hold(&Lock);
  // Texts that piled up while the reader was busy are a stream under way:
  // the next wait lingers (see Wait).
  if (ReadQueue.Count > 1)
    Lingering.store(true, std::memory_order_relaxed);
  if (ReadQueue.Count > 0)
    texts.Insert(ReadQueue);
  Unread = false;
  return StateCode;
}

bool WebSockets::Wait(int32_t milliseconds, const std::atomic<bool>* proceed) {
  const auto stopped = [proceed] { return proceed && !proceed->load(); };
  // While many texts are under way they come a service round apart: a
  // reader that looks again for a moment before it sleeps spares the
  // service thread a wake-up for every round. Only a stream lingers, and
  // only while its lingers catch texts: a reader of single replies, which
  // the service thread must wake for each anyway, sleeps at once.
  if (milliseconds != 0 && Lingering.load(std::memory_order_relaxed)) {
    Lingered.fetch_add(1, std::memory_order_relaxed);
    const Timer watch;
    while (!Unread.load(std::memory_order_relaxed) && !IsEnded(StateCode) && !stopped() &&
           watch.ElapsedNanoseconds() < LINGER)
      continue;
    Lingering.store(Unread.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  MonitorLock hold(&Lock);
  const auto found = [this] { return ReadQueue.Count > 0 || IsEnded(StateCode); };
  Lock.Wait(milliseconds, [&] { return found() || stopped(); });
  return found();
}

void WebSockets::Interrupt() {
  MonitorLock hold(&Lock);
  Lock.Notify();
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
  Lock.Notify();
}

void WebSockets::Deliver() {
  if (Incoming.Count == 0)
    return;
  if (ReadQueue.Count + Incoming.Count <= ReadLimit + 1) {
    ReadQueue.Insert(Incoming);
  } else {
    while (Incoming.Count > 0) {
      if (ReadQueue.Count > ReadLimit) {
        SORREL_ERROR("WebSockets::Protocol - Reached read queue limit %d !\n", ReadLimit);
        ReadQueue.RemoveAt(0);
      }
      ReadQueue.Append(String()).Reference().Acquire(Incoming.RemoveAt(0).Reference());
    }
  }
  Unread = true;
  Lock.Notify();
}

void WebSockets::Finish() {
  ++Finished;
  // Readers sleep on the same lock and have nothing new to see: a finished
  // write wakes its sleepers only while a writer waits among them.
  if (Writers > 0)
    Lock.Notify();
}

int WebSockets::Protocol(lws* client, int reason, void* in, size_t length) {
  if (!client)
    return 0;
  auto* self = static_cast<WebSockets*>(lws_context_user(lws_get_context(client)));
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
      self->Lock.Notify();
    }
    // Texts written before the connection was made go out now.
    self->AskToWrite(client);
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
    // A Write woke the service thread.
    self->AskToWrite(self->Client);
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
  return 0;
}

int WebSockets::Send(lws* client) {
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
    lws_callback_on_writable(client);
  return 0;
}

void WebSockets::AskToWrite(lws* client) {
  bool pending = false;
  {
    MonitorLock hold(&Lock);
    pending = client && (WriteQueue.Count > 0 || (Closing && !CloseSent));
    Watching = pending;
  }
  if (pending)
    lws_callback_on_writable(client);
}

void WebSockets::Service(CallbackThread* thread) {
  auto* self = static_cast<WebSockets*>(thread->Context);
  lws_context* context = nullptr;
  {
    MonitorLock hold(&self->Lock);
    context = self->Context;
  }
  int result = 0;
  // The service call sleeps until there is traffic or a cancel.
  while (context && result >= 0 && self->Connected.load()) {
    result = lws_service(context, 0);
    if (self->Incoming.Count > 0) {
      MonitorLock hold(&self->Lock);
      self->Deliver();
    }
  }
  if (result < 0)
    self->End(STATE_ERROR);
}

} // namespace Corvane::Desktop
