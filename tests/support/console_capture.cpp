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

ConsoleCounts::ConsoleCounts()
    : AssertionsAtStart(System::Console::FailedAssertions()),
      ErrorsAtStart(System::Console::LoggedErrors()) {}

int64_t ConsoleCounts::Assertions() const {
  return System::Console::FailedAssertions() - AssertionsAtStart;
}

int64_t ConsoleCounts::Errors() const { return System::Console::LoggedErrors() - ErrorsAtStart; }

} // namespace Sorrel::Test
