#include "support/console_capture.h"

#include "sorrel/system/console.h"

#include <gtest/gtest.h>

namespace Sorrel::Test {

ErrorCapture::ErrorCapture() { testing::internal::CaptureStderr(); }

ErrorCapture::~ErrorCapture() { Text(); }

const std::string& ErrorCapture::Text() {
  if (Capturing) {
    Captured = testing::internal::GetCapturedStderr();
    Capturing = false;
  }
  return Captured;
}

ConsoleCounts::ConsoleCounts() {
  for (int level = 0; level <= System::Console::LOG_ASSERT; ++level)
    AtStart[level] = System::Console::Logged(System::Console::LogLevel(level));
}

int64_t ConsoleCounts::Since(System::Console::LogLevel level) const {
  return System::Console::Logged(level) - AtStart[level];
}

} // namespace Sorrel::Test
