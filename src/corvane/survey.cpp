#include "corvane/survey.h"

#include "sorrel/network/address.h"
#include "sorrel/platform/thread.h"
#include "sorrel/system/console.h"
#include "sorrel/system/sequences.h"
#include "sorrel/system/timer.h"

#include <zmq.h>

#include <cstring>

namespace Corvane {

using Sorrel::Network::Address;
using Sorrel::Network::Socket;
using Sorrel::Network::UdpSocket;
using Sorrel::Structure::List;
using Sorrel::System::PrintOutput;
using Sorrel::System::Sequences;
using Sorrel::System::String;
using Sorrel::System::Thread;
using Sorrel::System::Timer;

namespace {

const char* const REQUEST_TOKEN = "CANIHAZSURVEY";
const char* const REPLY_TOKEN = "SURVEYKTHXBAI";
const char* const BROADCAST = "127.255.255.255";
// The room for one received datagram; a longer one is a failed receive,
// and is not handed on.
constexpr int DATAGRAM_ROOM = 4096;
// The pause after a look that found nothing, or after a failed receive.
constexpr int32_t PAUSE = 100;

// The token, CR LF and the text, nothing more.
String Datagram(const char* token, const String& text) {
  String datagram(token);
  datagram.Append("\r\n", 2);
  datagram.Append(text);
  return datagram;
}

// Binds the socket to the port on every interface; false after the socket
// layer's line.
bool Open(UdpSocket& socket, uint16_t port) { return socket.Bind(Address("0.0.0.0", port)); }

// Switches broadcast on for the socket; false after an error line naming
// the origin.
bool AllowBroadcast(UdpSocket& socket, const char* origin) {
  if (socket.Broadcast(true) == 0)
    return true;
  SORREL_ERROR("%s - Could not switch broadcast on.\n", origin);
  return false;
}

// Waits up to the milliseconds until `readable` can be read or `writable`
// written, whichever comes first (libzmq's poll over the raw handles). -1
// when the wait failed; otherwise whether `readable` can be read.
int Wait(const Socket& readable, const Socket& writable, int32_t milliseconds) {
  zmq_pollitem_t items[2] = {{nullptr, readable.Handle, ZMQ_POLLIN, 0},
                             {nullptr, writable.Handle, ZMQ_POLLOUT, 0}};
  if (zmq_poll(items, 2, milliseconds) < 0)
    return -1;
  return (items[0].revents & ZMQ_POLLIN) != 0 ? 1 : 0;
}

// The loop both sides run: look for a datagram on `in` (waiting up to
// `wait` ms, or less since `out` is writable), hand each one received in
// `buffer` to `handle` with its sender, pause when there was none, and end
// when the service neither runs nor polls or the time-out (unsigned) has
// passed since `timer` started. `origin` names the caller in the lines.
template <typename Handle>
void Listen(const Service& service, const char* origin, UdpSocket& in, const UdpSocket& out,
            String& buffer, int32_t wait, const Timer& timer, int32_t milliseconds,
            Handle handle) {
  const double limit = static_cast<uint32_t>(milliseconds);
  for (;;) {
    PrintOutput("%s - Waiting...\n", origin);
    const int readable = Wait(in, out, wait);
    if (readable < 0) {
      PrintOutput("%s - Interrupted...\n", origin);
      break;
    }
    if (readable != 0) {
      Address from;
      buffer.Resize(DATAGRAM_ROOM);
      const int count = in.Receive(from, buffer.Data, DATAGRAM_ROOM);
      buffer.Resize(count > 0 ? count : 0);
      if (count < 0) {
        PrintOutput("%s - Error: %d\n", origin, Socket::LastError());
        Thread::Sleep(PAUSE);
      } else if (count > 0) {
        handle(from);
      }
    } else {
      Thread::Sleep(PAUSE);
    }
    if (!service.IsRunning() && !service.IsPolling())
      break;
    if (timer.ElapsedMilliseconds() >= limit)
      break;
  }
}

} // namespace

SurveyClient::SurveyClient() : Service(-1) {}

SurveyClient::~SurveyClient() {
  Stop();
  Join();
}

bool SurveyClient::Init() {
  PrintOutput("SurveyClient::Init\n");
  bool done = Open(Listener, SURVEY_REQUEST_PORT);
  done = AllowBroadcast(Sender, "SurveyClient::Init") && done;
  return Open(Sender, SURVEY_REPLY_PORT) && done;
}

bool SurveyClient::Term() {
  PrintOutput("SurveyClient::Term\n");
  return true;
}

void SurveyClient::Run(int32_t milliseconds) {
  const Timer timer;
  const Address replies(BROADCAST, SURVEY_REPLY_PORT);
  String reply;
  Listen(*this, "SurveyClient::Run", Listener, Sender, Buffer, 1000, timer, milliseconds,
         [&](const Address& from) {
           PrintOutput("SurveyClient::Run - Src: %s, Request: \n%.*s\n", from.Text(), Buffer.Size,
                       Buffer.Data);
           if (RequestReceiver.IsSet())
             RequestReceiver.Call(Buffer);
           if (!ReplyProvider.IsSet())
             return;
           ReplyProvider.Call(reply);
           const String datagram = Datagram(REPLY_TOKEN, reply);
           PrintOutput("SurveyClient::Run - Response: \n%.*s\n", datagram.Size, datagram.Data);
           Sender.Send(replies, datagram.Data, datagram.Size);
         });
  PrintOutput("SurveyClient::Run - Done.\n");
}

SurveyServer::SurveyServer() : Service(1000) {}

SurveyServer::~SurveyServer() {
  Stop();
  Join();
}

bool SurveyServer::Init() {
  PrintOutput("SurveyServer::Init\n");
  bool done = AllowBroadcast(Sender, "SurveyServer::Init");
  done = Open(Sender, SURVEY_REQUEST_PORT) && done;
  return Open(Receiver, SURVEY_REPLY_PORT) && done;
}

bool SurveyServer::Term() {
  PrintOutput("SurveyServer::Term\n");
  return true;
}

bool SurveyServer::SetOption(int32_t, int32_t flag, const String& name, const void* value,
                             int32_t size) {
  if (name.Is("timeout", true)) {
    // Only the given bytes are read: the text need not end in a zero.
    Timeout = static_cast<int32_t>(Sequences::Decimal(static_cast<const char*>(value), size));
    return true;
  }
  if (flag == 0 && size == 4 && value != nullptr) {
    int32_t timeout = 0;
    std::memcpy(&timeout, value, sizeof(timeout));
    Timeout = timeout;
    return true;
  }
  return false;
}

bool SurveyServer::GetOption(int32_t, int32_t flag, const String& name, void* value,
                             int32_t* size) {
  if (size == nullptr)
    return false;
  if (name.Is("timeout", true)) {
    const String text(static_cast<int>(Timeout.load()));
    if (text.Size < *size)
      *size = text.Size;
    if (value != nullptr && *size > 0)
      std::memcpy(value, text.Data, static_cast<size_t>(*size));
    return true;
  }
  if (flag == 0 && *size == 4 && value != nullptr) {
    const int32_t timeout = Timeout.load();
    std::memcpy(value, &timeout, sizeof(timeout));
    return true;
  }
  return false;
}

void SurveyServer::Run(int32_t milliseconds) {
  const Timer timer;
  PrintOutput("SurveyServer::Run - Requesting...\n");
  String text;
  if (RequestProvider.IsSet())
    RequestProvider.Call(text);
  const String request = Datagram(REQUEST_TOKEN, text);
  PrintOutput("SurveyServer::Run - Request: \n%.*s\n", request.Size, request.Data);
  Sender.Send(Address(BROADCAST, SURVEY_REQUEST_PORT), request.Data, request.Size);
  List<String> replies;
  int dropped = 0;
  Listen(*this, "SurveyServer::Run", Receiver, Sender, Buffer, 100, timer, milliseconds,
         [&](const Address& from) {
           if (replies.Count >= MaximumReplies) {
             ++dropped;
             return;
           }
           PrintOutput("SurveyServer::Run - Src: %s, Response: \n%.*s\n", from.Text(),
                       Buffer.Size, Buffer.Data);
           replies.Append(Buffer);
         });
  PrintOutput("SurveyServer::Run - Done.\n");
  if (dropped > 0)
    SORREL_WARNING("SurveyServer::Run - Dropped %d replies beyond the first %d.\n", dropped,
                   MaximumReplies);
  if (ReplyReceiver.IsSet())
    ReplyReceiver.Call(replies);
  Finish();
}

} // namespace Corvane
