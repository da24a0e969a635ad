#include "support/console_capture.h"

#include "sorrel/system/console.h"

#include <gtest/gtest.h>

#include <algorithm>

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

std::vector<std::string> LogMessages(const std::string& captured) {
  static const char* const levels[] = {"[ERROR] ", "[WARNING] ", "[FAILURE] ", "[TRACE] ",
                                       "[ASSERT] "};
  // The start of the next level prefix at or after `from`.
  auto next = [&](size_t from) {
    size_t first = std::string::npos;
    for (const char* level : levels)
      first = std::min(first, captured.find(level, from));
    return first;
  };
  std::vector<std::string> messages;
  for (size_t line = next(0); line != std::string::npos;) {
    const size_t source = captured.find("] [SOURCE:", line);
    const size_t start = source == std::string::npos ? source : captured.find("] ", source + 2);
    if (start == std::string::npos)
      break;
    line = next(start + 2);
    messages.push_back(captured.substr(start + 2, line == std::string::npos ? line : line - start - 2));
  }
  return messages;
}

ConsoleCounts::ConsoleCounts()
    : AssertionsAtStart(System::Console::FailedAssertions()),
      ErrorsAtStart(System::Console::LoggedErrors()) {}

int64_t ConsoleCounts::Assertions() const {
  return System::Console::FailedAssertions() - AssertionsAtStart;
}

int64_t ConsoleCounts::Errors() const { return System::Console::LoggedErrors() - ErrorsAtStart; }

} // namespace Sorrel::Test
