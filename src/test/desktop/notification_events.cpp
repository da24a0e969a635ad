/*
 * Prints what an event observer and an event consumer are told, one line for each call, so the
 * console shows the order in which the calls came. Nothing is kept between calls, and the events
 * and payloads are only read.
 */
#include "test/desktop/notification_events.h"

#include "test/printed.h"

#include "sorrel/system/console.h"

using Corvane::Desktop::Event;
using Sorrel::System::PrintOutput;
using Sorrel::System::Sequence;

namespace Corvane::Test {

void NotificationObserver::OnEvent(const Event& event, const Sequence& payload) {
  PrintOutput("NotificationObserver::OnEvent - topic: %.*s, type: %.*s, payload: %.*s\n",
              SCENARIO_TEXT(event.Topic), SCENARIO_TEXT(event.Type), SCENARIO_TEXT(payload));
}

void NotificationConsumer::OnRegister(const Event& event) {
  PrintOutput("NotificationConsumer::OnRegister - topic: %.*s, type: %.*s\n",
              SCENARIO_TEXT(event.Topic), SCENARIO_TEXT(event.Type));
}

void NotificationConsumer::OnUnregister(const Event& event) {
  PrintOutput("NotificationConsumer::OnUnregister - topic: %.*s, type: %.*s\n",
              SCENARIO_TEXT(event.Topic), SCENARIO_TEXT(event.Type));
}

} // namespace Corvane::Test
