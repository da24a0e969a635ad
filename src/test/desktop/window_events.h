#pragma once

// What the scenarios hang on a window: an observer and a consumer of its
// events, and handlers of its acknowledgements. Each prints one line on the
// standard output:
//
//   WindowObserver::OnEvent - topic: window, type: minimized, payload: {...}
//   WindowConsumer::OnRegister - topic: window, type: minimized
//   WindowAcks::OnAck- ack: { code: ACK_PENDING|ACK_SUCCESS|ACK_ACTION, ... }
//   , payload: {"success":true}
//
// The acknowledgement lines hold the record as Ack::Print writes it, line
// feed included, so they run over two lines.

#include "corvane/ack.h"
#include "corvane/events.h"

#include "sorrel/system/sequence.h"

namespace Corvane::Test {

class WindowObserver : public Desktop::EventObserver {
public:
  void OnEvent(const Desktop::Event& event, const Sorrel::System::Sequence& payload) override;
};

class WindowConsumer : public Desktop::EventConsumer {
public:
  void OnRegister(const Desktop::Event& event) override;
  void OnUnregister(const Desktop::Event& event) override;
};

// For an AckCallback:
//   AckCallback told(AckCallback::Function(&WindowAcks::OnAck));
namespace WindowAcks {
void OnAck(Desktop::Ack& ack, const Sorrel::System::Sequence& payload);
void OnAckBringToFront(Desktop::Ack& ack, const Sorrel::System::Sequence& payload);
} // namespace WindowAcks

} // namespace Corvane::Test
