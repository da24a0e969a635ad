#pragma once

// DesktopListener: the connection listener of the class-interface
// scenarios. It prints each status change on the standard output
// ("DesktopListener::OnState - state: 2") and lets every received text
// through to the connection's filters.

#include "corvane/connection.h"

#include <cstdint>

namespace Corvane::Test {

class DesktopListener : public Desktop::ConnectionListener {
public:
  ~DesktopListener() override = default;
  void OnState(int32_t status) override;
  // Prints nothing; 1.
  int32_t OnRead(const Sorrel::System::String& text) override;
  // Prints nothing.
  void OnWrite(const Sorrel::System::String& text) override;
};

} // namespace Corvane::Test
