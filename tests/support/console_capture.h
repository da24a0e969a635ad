#pragma once

#include "sorrel/system/console.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Sorrel::Test {

// Captures what the process writes to its error stream from construction until
// Text() (or destruction). Captures cannot nest.
class ErrorCapture {
public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  // Ends the capture and returns everything written since it began; later
  // calls return the same text.
  const std::string& Text();

private:
  bool Capturing = true;
  std::string Captured;
};

// The messages of the log lines in a captured text, in order, each without
// its level, "[TIME:...] " and "[SOURCE:...] " prefixes. A message runs up to
// the next line's level prefix, so one written without a line feed is told
// apart too.
std::vector<std::string> LogMessages(const std::string& captured);

// Counts the lines of each level logged since construction, so that tests
// count lines without reading the error stream.
class ConsoleCounts {
public:
  ConsoleCounts();
  int64_t Assertions() const { return Since(System::Console::LOG_ASSERT); }
  int64_t Errors() const { return Since(System::Console::LOG_ERROR); }
  int64_t Warnings() const { return Since(System::Console::LOG_WARNING); }
  int64_t Failures() const { return Since(System::Console::LOG_FAILURE); }

private:
  int64_t Since(System::Console::LogLevel level) const;

  int64_t AtStart[System::Console::LOG_ASSERT + 1];
};

} // namespace Sorrel::Test
