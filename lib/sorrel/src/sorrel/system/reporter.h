#pragma once

// Reporter: where a grammar sends its parse messages. A Parser holds one in
// its Messages pointer (sorrel/system/parser.h); the event interfaces of the
// grammars derive from it and add their own operations after Report.
//
//   parser.Messages->Error("Missing field name, line %d column %d",
//                          parser.Line(), parser.Column());
//
// The default Report writes a console log line (sorrel/system/console.h) of
// the level, ended by a line feed that the message itself leaves out. Its
// source position is fixed: every message names the parser's source as its
// origin, whichever grammar reports it, so a derived grammar's messages read
// the same as those of the base parser.
//
// The format is handed to the C library's formatted print: pass text that
// came from outside (the parsed input, a peer's message) as a "%s" argument,
// never as the format.

#include <cstdarg>

namespace Sorrel::System {

class Reporter {
public:
  // The levels of Report. Any other level prints nothing.
  static constexpr int REPORT_ERROR = 0;
  static constexpr int REPORT_FAILURE = 1;
  static constexpr int REPORT_WARNING = 2;

  Reporter() = default;
  Reporter(const Reporter&) = default;
  Reporter& operator=(const Reporter&) = default;
  virtual ~Reporter() = default;

  // Writes "[ERROR] ", "[FAILURE] " or "[WARNING] " with the time stamp and
  // the source "lib/sorrel/src/sorrel/system/parser" at line 95, 102 or 88,
  // then the formatted message and "\n", on the console's error stream. The
  // argument list is read once.
  virtual void Report(int level, const char* format, va_list arguments)
      __attribute__((format(printf, 3, 0)));

  // Report with REPORT_ERROR, REPORT_FAILURE, REPORT_WARNING, or the level
  // given.
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Failure(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Raise(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

} // namespace Sorrel::System
