/*
 * Writes the log lines to stderr and keeps a tally per level. Log, Assertion and Trace each begin
 * with WritePosition, which counts the line and writes prefix, time and source, then add their own
 * ending. Assertion and Trace go on to AssertBreak once their line is written. The tallies are
 * shared by all threads, while the time text lives in a buffer per thread.
 */
#include "sorrel/system/console.h"

#include "sorrel/platform/native/native_debugger.h"
#include "sorrel/platform/native/native_time.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Sorrel::System {

namespace {

// Indexed by LogLevel, so the order must follow the enum; the assertion below checks only the
// count.
constexpr const char* Prefixes[] = {"[ERROR] ", "[WARNING] ", "[FAILURE] ", "[TRACE] ",
                                    "[ASSERT] "};
constexpr int Levels = sizeof(Prefixes) / sizeof(Prefixes[0]);
static_assert(Levels == Console::LOG_ASSERT + 1, "a prefix for every level");

// Relaxed order is enough, as no other data is published through these counts.
std::atomic<int64_t> Counts[Levels];

// The first three writes of a line, counting it.
void WritePosition(Console::LogLevel level, const char* source, int line) {
  // A level out of range is not counted and gets an empty prefix, but its line is still written.
  if (level < Levels)
    Counts[level].fetch_add(1, std::memory_order_relaxed);
  PrintError("%s", Console::Prefix(level));
  PrintError("[TIME:%s] ", Timestamp());
  PrintError("[SOURCE:%s,%d] ", source ? source : "(null)", line);
}

} // namespace

int PrintError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  return result;
}

int PrintOutput(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = std::vfprintf(stdout, format, arguments);
  va_end(arguments);
  return result;
}

int PrintNull(const char*, ...) { return 0; }

int FlushError() { return std::fflush(stderr); }

const char* Timestamp() { return Timestamp(Platform::Native::NativeNowSeconds()); }

const char* Timestamp(int64_t when) {
  // "Thu Jan 01 1970 12:00:00 AM" takes 27 characters and the terminator.
  thread_local char buffer[31];
  // The local date's fields are formatted as they stand, with the "C"
  // locale's names whatever locale the program has set.
  Platform::Native::NativeDate date;
  // If either step fails the text is empty, and a log line shows "[TIME:] ".
  if (!Platform::Native::NativeLocalDate(when, &date) ||
      Platform::Native::NativeFormatUtc(date, "%a %b %d %Y %I:%M:%S %p", buffer,
                                        sizeof(buffer)) <= 0)
    buffer[0] = '\0';
  return buffer;
}

void AssertBreak() { Platform::Native::NativeDebuggerBreak(); }

namespace Console {

const char* Prefix(LogLevel level) { return level < Levels ? Prefixes[level] : ""; }

void Log(LogLevel level, const char* source, int line, const char* format, ...) {
  WritePosition(level, source, line);
  va_list arguments;
  va_start(arguments, format);
  // No line feed is added here: the format must bring its own.
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

void Assertion(const char* source, int line, const char* condition) {
  WritePosition(LOG_ASSERT, source, line);
  // The condition is an argument, not the format, so a "%" in it, as in "n % 2 == 0", prints as it
  // stands.
  PrintError("%s\n", condition ? condition : "(null)");
  AssertBreak();
}

void Trace(const char* source, int line) {
  WritePosition(LOG_TRACE, source, line);
  PrintError("\n");
  AssertBreak();
}

int64_t Logged(LogLevel level) {
  return level < Levels ? Counts[level].load(std::memory_order_relaxed) : 0;
}

} // namespace Console
} // namespace Sorrel::System
