#pragma once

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

// Counts failed assertions and error lines logged since construction.
class ConsoleCounts {
public:
  ConsoleCounts();
  int64_t Assertions() const;
  int64_t Errors() const;

private:
  int64_t AssertionsAtStart;
  int64_t ErrorsAtStart;
};

} // namespace Sorrel::Test
