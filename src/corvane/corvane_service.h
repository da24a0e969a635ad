#pragma once

// corvane_service: the handles behind the service family of the C interface
// (corvane/corvane.h).
//
// A handle owns one Service, made with it and destroyed with it. The survey
// handles bind their service's stored calls to themselves, and turn them
// into calls of the caller's C functions with the caller's context. Those
// functions are set at creation and never change.

#include "corvane/corvane.h"
#include "corvane/service.h"
#include "corvane/survey.h"

struct corvane_service {
  corvane_service(Corvane::Service* service, void* context);
  // Deletes the service, which stops and joins its thread.
  virtual ~corvane_service();
  corvane_service(const corvane_service&) = delete;
  corvane_service& operator=(const corvane_service&) = delete;

  Corvane::Service* const Service;
  void* const Context;
};

struct survey_service_server : public corvane_service {
  survey_service_server(corvane_service_provider_fn request, corvane_service_receiver_fn reply,
                        void* context);

  // The request provider's text, when it gives one, becomes the request.
  void ProvideRequest(Sorrel::System::String& text);
  // The reply receiver gets each reply in turn.
  void ReceiveReplies(Sorrel::Structure::List<Sorrel::System::String>& replies);

  const corvane_service_provider_fn RequestProvider;
  const corvane_service_receiver_fn ReplyReceiver;
};

struct survey_service_client : public corvane_service {
  survey_service_client(corvane_service_receiver_fn request, corvane_service_provider_fn reply,
                        void* context);

  // The request receiver gets the request.
  void ReceiveRequest(const Sorrel::System::String& request);
  // The reply provider's text, when it gives one, becomes the reply.
  void ProvideReply(Sorrel::System::String& text);

  const corvane_service_receiver_fn RequestReceiver;
  const corvane_service_provider_fn ReplyProvider;
};
