/*
 * Carries survey texts between a Service and the caller's C functions, and forwards the C service
 * calls to that Service. A survey handle binds two of its member functions to its service on
 * construction; when the service calls one, Provide fetches a text from the caller or Receive
 * hands one over, both with the handle's Context. The server side provides the request and
 * receives replies, the client side the reverse. The bound calls point at the handle, so
 * corvane_service_destroy ends the service's thread before it deletes the handle.
 */
#include "corvane/corvane_service.h"

using Corvane::SurveyClient;
using Corvane::SurveyServer;
using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::System::String;

namespace {

// Asks the provider for a text and copies it into `text`; a provider that
// leaves the pointer null leaves `text` as it was, and a negative length
// counts as 0.
void Provide(corvane_service_provider_fn provider, void* context, String& text) {
  // Preset, since a provider may return without writing either variable.
  const char* bytes = nullptr;
  int length = 0;
  provider(context, &bytes, &length);
  // The pointer decides, not the length: a provider that sets four bytes and length 2 gives a text
  // of the first two, and one that sets a pointer with length -1 replaces `text` with an empty
  // one.
  if (bytes != nullptr)
    text = String(bytes, length > 0 ? length : 0);
}

// The receiver's view of a datagram.
void Receive(corvane_service_receiver_fn receiver, void* context, const String& datagram) {
  // The receiver gets a readable pointer even when Data is null; the size goes along unchanged.
  receiver(context, datagram.Data ? datagram.Data : "", datagram.Size);
}

} // namespace

corvane_service::corvane_service(Corvane::Service* service, void* context)
    : Service(service), Context(context) {}

// Runs after the derived handle's part is gone, too late to be the point where a running thread is
// first stopped.
corvane_service::~corvane_service() { delete Service; }

survey_service_server::survey_service_server(corvane_service_provider_fn request,
                                             corvane_service_receiver_fn reply, void* context)
    : corvane_service(new SurveyServer, context), RequestProvider(request), ReplyReceiver(reply) {
  // The cast holds because the initializer above made this Service as a SurveyServer.
  auto* server = static_cast<SurveyServer*>(Service);
  // Both calls are bound before the caller has the handle, and so before corvane_service_start can
  // be called on it.
  server->RequestProvider =
      SurveyServer::RequestCall(this, &survey_service_server::ProvideRequest);
  server->ReplyReceiver = SurveyServer::ReplyCall(this, &survey_service_server::ReceiveReplies);
}

// Without a provider the text stays as the service passed it in.
void survey_service_server::ProvideRequest(String& text) {
  if (RequestProvider)
    Provide(RequestProvider, Context, text);
}

void survey_service_server::ReceiveReplies(List<String>& replies) {
  if (!ReplyReceiver)
    return;
  // The receiver is called once per reply, in list order, and not at all for an empty list.
  for (Iterand<String> reply = replies.Forward(); reply; reply.Next())
    Receive(ReplyReceiver, Context, reply.Reference());
}

survey_service_client::survey_service_client(corvane_service_receiver_fn request,
                                             corvane_service_provider_fn reply, void* context)
    : corvane_service(new SurveyClient, context), RequestReceiver(request), ReplyProvider(reply) {
  // As in the server, the cast relies on the SurveyClient made in the initializer above.
  auto* client = static_cast<SurveyClient*>(Service);
  client->RequestReceiver =
      SurveyClient::RequestCall(this, &survey_service_client::ReceiveRequest);
  client->ReplyProvider = SurveyClient::ReplyCall(this, &survey_service_client::ProvideReply);
}

void survey_service_client::ReceiveRequest(const String& request) {
  if (RequestReceiver)
    Receive(RequestReceiver, Context, request);
}

// Without a provider the reply stays as the service passed it in.
void survey_service_client::ProvideReply(String& text) {
  if (ReplyProvider)
    Provide(ReplyProvider, Context, text);
}

extern "C" {

corvane_service* corvane_service_survey_server(corvane_service_provider_fn request,
                                               corvane_service_receiver_fn reply, void* context) {
  return new survey_service_server(request, reply, context);
}

corvane_service* corvane_service_survey_client(corvane_service_receiver_fn request,
                                               corvane_service_provider_fn reply, void* context) {
  return new survey_service_client(request, reply, context);
}

corvane_service* corvane_service_create(void) { return nullptr; }

uintptr_t corvane_service_destroy(corvane_service* service) {
  // Taken before the delete, because it is returned afterwards; it is then a plain number and must
  // not be turned back into a handle.
  const auto value = reinterpret_cast<uintptr_t>(service);
  if (service) {
    // The service's thread calls into the handle: it must be gone before
    // the handle's own members are.
    service->Service->Stop();
    // Join waits for the thread to end, so Stop has to come before it.
    service->Service->Join();
    delete service;
  }
  return value;
}

void* corvane_service_context(corvane_service* service) {
  return service ? service->Context : nullptr;
}

// The result is 0 with or without a service, as in the calls from start to term below, so it
// carries no outcome.
int corvane_service_init(corvane_service* service) {
  if (service)
    service->Service->Init();
  return 0;
}

int corvane_service_start(corvane_service* service) {
  if (service)
    service->Service->Start();
  return 0;
}

int corvane_service_stop(corvane_service* service) {
  if (service)
    service->Service->Stop();
  return 0;
}

int corvane_service_join(corvane_service* service) {
  if (service)
    service->Service->Join();
  return 0;
}

int corvane_service_poll(corvane_service* service) {
  if (service)
    service->Service->Poll(0);
  return 0;
}

int corvane_service_term(corvane_service* service) {
  if (service)
    service->Service->Term();
  return 0;
}

// A null handle answers 0 as well.
int corvane_service_error(corvane_service* service) {
  return service ? service->Service->Error() : 0;
}

const char* corvane_service_error_message(corvane_service*) { return ""; }

int corvane_service_set(corvane_service* service, int scope, int flag, const char* name,
                        const void* value, int size) {
  // A null name is passed on as an empty text, while the value and size go through as given.
  if (service)
    service->Service->SetOption(scope, flag, String(name ? name : ""), value, size);
  return 0;
}

int corvane_service_get(corvane_service* service, int flag, int scope, const char* name,
                        void* value, int* size) {
  // The flag comes before the scope in this function's parameters, unlike in corvane_service_set;
  // GetOption still takes the scope first.
  if (service)
    service->Service->GetOption(scope, flag, String(name ? name : ""), value, size);
  return 0;
}

} // extern "C"
