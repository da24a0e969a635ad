#pragma once

// The survey: services on the local machine found by UDP broadcast.
//
// A SurveyServer (the side that asks) broadcasts one request datagram and
// collects every reply that arrives within its time-out; a SurveyClient (the
// side that answers) waits for requests and answers each with a reply.
//
//   request  "CANIHAZSURVEY" CR LF text   to 127.255.255.255, port 5454
//   reply    "SURVEYKTHXBAI" CR LF text   to 127.255.255.255, port 4242
//
// A datagram is exactly the token, CR LF and the text (possibly empty);
// nothing else is added, and neither side checks the token of what it
// receives. A datagram longer than 4096 bytes is a failed receive (the
// "Error:" progress line) and is neither handed on nor answered.
//
// Both sides bind the fixed ports on every interface with address reuse, so
// a client and a server in one process, and several of each on one machine,
// all receive every broadcast to their port. Each side looks for a datagram
// about every 100 ms and prints its progress as plain lines on the standard
// output.
//
// The stored calls run on the thread that runs Run (the service thread or a
// poller's); the texts and the list they get are valid only during the call.
// A Callback that is not set is skipped.

#include "corvane/service.h"

#include "sorrel/messaging/callback.h"
#include "sorrel/network/udp_socket.h"
#include "sorrel/structure/list.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane {

enum : uint16_t {
  // Where requests are broadcast.
  SURVEY_REQUEST_PORT = 5454,
  // Where replies are broadcast.
  SURVEY_REPLY_PORT = 4242,
};

// The side that answers requests. Started, it answers until stopped (its
// Timeout is -1); a poll with time-out 0 looks once.
class SurveyClient : public Service {
public:
  using RequestCall = Sorrel::Messaging::Callback<void, const Sorrel::System::String&>;
  using ReplyCall = Sorrel::Messaging::Callback<void, Sorrel::System::String&>;

  SurveyClient();
  // Stops and joins the service thread, then closes both sockets.
  ~SurveyClient() override;

  // Prints "SurveyClient::Init"; binds Listener to port 5454, switches
  // broadcast on for Sender and binds it to port 4242. False when any of it
  // failed (after the socket layer's lines, or this class's for broadcast);
  // what succeeded stays done.
  bool Init() override;
  // Prints "SurveyClient::Term"; true. The sockets stay open until
  // destruction.
  bool Term() override;
  // Answers requests until neither IsRunning nor IsPolling holds or the
  // milliseconds (taken as unsigned: -1 is about 49.7 days) have passed.
  // For each request it calls RequestReceiver with the datagram (token
  // included), then, when ReplyProvider is set, has it fill the reply text
  // and broadcasts the reply; without a ReplyProvider nothing is sent. The
  // reply text is kept from one request to the next within one Run.
  void Run(int32_t milliseconds) override;

  // Requests arrive here.
  Sorrel::Network::UdpSocket Listener;
  // Replies leave here.
  Sorrel::Network::UdpSocket Sender;
  // Called with each request datagram.
  RequestCall RequestReceiver;
  // Called with the reply text, which it may replace.
  ReplyCall ReplyProvider;

private:
  // The datagram of a step.
  Sorrel::System::String Buffer;
};

// The side that asks. Each Run is one survey of Timeout milliseconds
// (1000 at first; the option "timeout" changes it), after which a started
// server stops by itself; it can be started again for a new survey.
//
// The reply port listens on every interface, so any host that can reach it
// may answer: a survey keeps the first MaximumReplies replies and drops the
// rest, which it counts in one warning at its end.
class SurveyServer : public Service {
public:
  // The most replies one survey keeps.
  static constexpr int MaximumReplies = 1024;

  using RequestCall = Sorrel::Messaging::Callback<void, Sorrel::System::String&>;
  using ReplyCall = Sorrel::Messaging::Callback<void, Sorrel::Structure::List<Sorrel::System::String>&>;

  SurveyServer();
  // Stops and joins the service thread, then closes both sockets.
  ~SurveyServer() override;

  // Prints "SurveyServer::Init"; switches broadcast on for Sender and binds
  // it to port 5454, binds Receiver to port 4242. False when any of it
  // failed (after the socket layer's lines, or this class's for broadcast);
  // what succeeded stays done.
  bool Init() override;
  // Prints "SurveyServer::Term"; true.
  bool Term() override;
  // The option "timeout" (any case): `size` bytes of decimal text at value
  // (text that is no number gives 0) set Timeout; true. Otherwise a flag of
  // 0 with size 4 sets Timeout from the 32-bit integer at value, whatever
  // the name; true. Anything else (a null value for it too): false, nothing
  // changes.
  bool SetOption(int32_t scope, int32_t flag, const Sorrel::System::String& name,
                 const void* value, int32_t size) override;
  // The option "timeout" (any case) with a size: the decimal text of
  // Timeout, cut to *size bytes, with no terminating zero; *size is lowered
  // to the text's length when the text is shorter; true. Otherwise a flag of
  // 0 with *size 4 stores the 32-bit Timeout at value; true. Anything else:
  // false, nothing written.
  bool GetOption(int32_t scope, int32_t flag, const Sorrel::System::String& name, void* value,
                 int32_t* size) override;
  // One survey: RequestProvider fills the request text (empty without one),
  // the request is broadcast, and replies are collected until the
  // milliseconds (taken as unsigned) have passed or neither IsRunning nor
  // IsPolling holds. Each kept reply is printed; one beyond MaximumReplies
  // is dropped unprinted, and the survey ends with the warning
  // "SurveyServer::Run - Dropped %d replies beyond the first %d.\n" when any
  // was. Then ReplyReceiver gets the list of kept reply datagrams, in
  // arrival order and whole (token included), also when it is empty, and
  // the service stops.
  void Run(int32_t milliseconds) override;

  // The request leaves here.
  Sorrel::Network::UdpSocket Sender;
  // Replies arrive here.
  Sorrel::Network::UdpSocket Receiver;
  // Called with the request text, which it may fill.
  RequestCall RequestProvider;
  // Called once per survey with the replies.
  ReplyCall ReplyReceiver;

private:
  // The datagram of a step.
  Sorrel::System::String Buffer;
};

} // namespace Corvane
