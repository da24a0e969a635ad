/*
 * Turns window events and acknowledgements into console lines. The event calls print the topic and
 * type straight from the event, while the acknowledgement handlers first let the Ack write itself
 * into a local String and then put that record into their own line. Nothing is kept between calls.
 */
#include "test/desktop/window_events.h"

#include "test/printed.h"

#include "sorrel/system/console.h"
#include "sorrel/system/string.h"

using Corvane::Desktop::Ack;
using Corvane::Desktop::Event;
using Sorrel::System::PrintOutput;
using Sorrel::System::Sequence;
using Sorrel::System::String;

namespace Corvane::Test {

void WindowObserver::OnEvent(const Event& event, const Sequence& payload) {
  PrintOutput("WindowObserver::OnEvent - topic: %.*s, type: %.*s, payload: %.*s\n",
              SCENARIO_TEXT(event.Topic), SCENARIO_TEXT(event.Type), SCENARIO_TEXT(payload));
}

void WindowConsumer::OnRegister(const Event& event) {
  PrintOutput("WindowConsumer::OnRegister - topic: %.*s, type: %.*s\n", SCENARIO_TEXT(event.Topic),
              SCENARIO_TEXT(event.Type));
}

void WindowConsumer::OnUnregister(const Event& event) {
  PrintOutput("WindowConsumer::OnUnregister - topic: %.*s, type: %.*s\n",
              SCENARIO_TEXT(event.Topic), SCENARIO_TEXT(event.Type));
}

void WindowAcks::OnAck(Ack& ack, const Sequence& payload) {
  // Ack::Print writes into a String and not to the console, so the record is collected here to go
  // out together with the payload.
  String record;
  ack.Print(record);
  PrintOutput("WindowAcks::OnAck- %.*s, payload: %.*s\n", SCENARIO_TEXT(record),
              SCENARIO_TEXT(payload));
}

void WindowAcks::OnAckBringToFront(Ack& ack, const Sequence& payload) {
  String record;
  ack.Print(record);
  PrintOutput("WindowAcks::OnAckBringToFront - %.*s, payload: %.*s\n", SCENARIO_TEXT(record),
              SCENARIO_TEXT(payload));
}

} // namespace Corvane::Test
