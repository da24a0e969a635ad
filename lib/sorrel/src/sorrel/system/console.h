#pragma once

// The console log. Every log line goes to the error stream in four writes:
// the level prefix, "[TIME:%s] ", "[SOURCE:%s,%d] " and the message. A failed
// assertion writes "[ASSERT] " and the condition text, a trace point writes
// "[TRACE] " and an empty message; both then break into an attached debugger
// (nothing happens without one) and execution goes on.
//
// Messages name their class and method first and end with a line feed:
//   SORREL_ERROR("String::Resize - Cannot resize a negative amount.\n");

#include <cstdint>

namespace Sorrel::System {

int PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PrintOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Stands where informational output is switched off: prints nothing.
int PrintNull(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Hands what the error stream holds in its buffer to its file: 0, or EOF
// when the write failed. An unbuffered stream (the default) holds nothing.
int FlushError();

// The local time as "%a %b %d %Y %I:%M:%S %p", now or at the second counted
// from 1970-01-01 00:00 UTC, in a buffer of the calling thread that the next
// call overwrites.
const char* Timestamp();
const char* Timestamp(int64_t when);

// Breaks into the debugger when one is attached; otherwise does nothing.
void AssertBreak();

namespace Console {

// The kinds of line, each written with its own prefix: "[ERROR] ",
// "[WARNING] ", "[FAILURE] ", "[TRACE] " and "[ASSERT] ". None is ever
// filtered out.
enum LogLevel : uint8_t { LOG_ERROR, LOG_WARNING, LOG_FAILURE, LOG_TRACE, LOG_ASSERT };

// The prefix of the level, blank included.
const char* Prefix(LogLevel level);

// Writes one log line of the level.
void Log(LogLevel level, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Writes the "[ASSERT] " line for a failed condition, then AssertBreak.
void Assertion(const char* source, int line, const char* condition);
// Writes the "[TRACE] " line, then AssertBreak.
void Trace(const char* source, int line);

// The lines of the level written since start-up, for tests: compare before
// and after, never the absolute value.
int64_t Logged(LogLevel level);

} // namespace Console
} // namespace Sorrel::System

#define SORREL_LOG(level, ...) ::Sorrel::System::Console::Log(level, __FILE__, __LINE__, __VA_ARGS__)
#define SORREL_ERROR(...) SORREL_LOG(::Sorrel::System::Console::LOG_ERROR, __VA_ARGS__)
#define SORREL_WARNING(...) SORREL_LOG(::Sorrel::System::Console::LOG_WARNING, __VA_ARGS__)
#define SORREL_FAILURE(...) SORREL_LOG(::Sorrel::System::Console::LOG_FAILURE, __VA_ARGS__)
#define SORREL_TRACE() ::Sorrel::System::Console::Trace(__FILE__, __LINE__)

// Evaluates the condition once; when false, writes the condition exactly as
// written here and goes on.
#define SORREL_ASSERT(condition) SORREL_ASSERT_TEXT(condition, #condition)
// The same with the text to print given separately.
#define SORREL_ASSERT_TEXT(condition, text)                                                        \
  do {                                                                                             \
    if (!(condition))                                                                              \
      ::Sorrel::System::Console::Assertion(__FILE__, __LINE__, text);                              \
  } while (0)
