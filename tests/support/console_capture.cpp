/*
 * These helpers let tests check what was logged, either by capturing the error stream and cutting
 * it into messages or by comparing the console's own counters with a snapshot. The capture belongs
 * to the whole process, so one must end before the next begins.
 */
#include "support/console_capture.h"

#include "sorrel/system/console.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Sorrel::Test {

ErrorCapture::ErrorCapture() { testing::internal::CaptureStderr(); }

// Ends a capture that the test never read; otherwise the next one could not start.
ErrorCapture::~ErrorCapture() { Text(); }

const std::string& ErrorCapture::Text() {
  if (Capturing) {
    Captured = testing::internal::GetCapturedStderr();
    Capturing = false;
  }
  return Captured;
}

std::vector<std::string> LogMessages(const std::string& captured) {
  // The start of the next level prefix at or after `from`.
  auto next = [&](size_t from) {
    // npos is the largest size_t, so a prefix that is not found never wins the minimum.
    size_t first = std::string::npos;
    for (int level = 0; level <= System::Console::LOG_ASSERT; ++level)
      first = std::min(first, captured.find(System::Console::Prefix(System::Console::LogLevel(level)),
                                            from));
    return first;
  };
  std::vector<std::string> messages;
  for (size_t line = next(0); line != std::string::npos;) {
    const size_t source = captured.find("] [SOURCE:", line);
    // Skipping two characters passes the "] " before SOURCE, so the search finds the one that
    // closes it.
    const size_t start = source == std::string::npos ? source : captured.find("] ", source + 2);
    if (start == std::string::npos)
      break;
    line = next(start + 2);
    messages.push_back(captured.substr(start + 2, line == std::string::npos ? line : line - start - 2));
  }
  return messages;
}

ConsoleCounts::ConsoleCounts() {
  for (int level = 0; level <= System::Console::LOG_ASSERT; ++level)
    AtStart[level] = System::Console::Logged(System::Console::LogLevel(level));
}

int64_t ConsoleCounts::Since(System::Console::LogLevel level) const {
  return System::Console::Logged(level) - AtStart[level];
}

} // namespace Sorrel::Test
