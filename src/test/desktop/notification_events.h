#pragma once

// An observer and a consumer of a notification's events. Each prints one
// line on the standard output:
//
//   NotificationObserver::OnEvent - topic: notification, type: click, payload: {...}
//   NotificationConsumer::OnRegister - topic: notification, type: click

#include "corvane/events.h"

#include "sorrel/system/sequence.h"

namespace Corvane::Test {

class NotificationObserver : public Desktop::EventObserver {
public:
  void OnEvent(const Desktop::Event& event, const Sorrel::System::Sequence& payload) override;
};

class NotificationConsumer : public Desktop::EventConsumer {
public:
  void OnRegister(const Desktop::Event& event) override;
  void OnUnregister(const Desktop::Event& event) override;
};

} // namespace Corvane::Test
