#pragma once

// StateTraceListener: a connection listener that prints the connection's
// status changes and its traffic on the standard output:
//   OnState - READY
//   OnRead - {"action":"ack",...}
//   OnWrite - {"action":"publish-message",...}
// It lets no received text through, so a connection it listens to hands no
// message to its filters.

#include "corvane/connection.h"

#include <cstdint>

namespace Corvane::Test {

class StateTraceListener : public Desktop::ConnectionListener {
public:
  // Prints "OnState - %s" with the status's name (NONE, CONNECT, READY,
  // CLOSED or ERROR; empty for any other value).
  void OnState(int32_t status) override;
  // Prints "OnRead - %s" with the text; 0, which withholds it from the
  // filters.
  int32_t OnRead(const Sorrel::System::String& text) override;
  // Prints "OnWrite - %s" with the text.
  void OnWrite(const Sorrel::System::String& text) override;
};

} // namespace Corvane::Test
