/*
 * Prints parse messages to the error stream with a level, a time stamp and a source position. The
 * variadic methods wrap their arguments in a va_list and hand them to the virtual Report, so an
 * override of Report receives their messages too.
 */
#include "sorrel/system/reporter.h"

#include "sorrel/system/console.h"

#include <cstdio>

namespace Sorrel::System {

namespace {

// The parser's own source position for each level, which every grammar's
// messages share.
struct Origin {
  const char* Prefix;
  int Line;
};

constexpr const char* SOURCE = "lib/sorrel/src/sorrel/system/parser";
// Indexed by level, so the order must follow REPORT_ERROR, REPORT_FAILURE, REPORT_WARNING: level 2
// picks "[WARNING] " and 88.
constexpr Origin ORIGINS[] = {{"[ERROR] ", 95}, {"[FAILURE] ", 102}, {"[WARNING] ", 88}};

} // namespace

void Reporter::Report(int level, const char* format, va_list arguments) {
  // Must come before the lookup, as ORIGINS has entries for 0 to 2 and nothing else.
  if (level < REPORT_ERROR || level > REPORT_WARNING)
    return;
  const Origin& origin = ORIGINS[level];
  PrintError("%s", origin.Prefix);
  PrintError("[TIME:%s] ", Timestamp());
  PrintError("[SOURCE:%s,%d] ", SOURCE, origin.Line);
  // A null format still leaves a complete line.
  if (format)
    std::vfprintf(stderr, format, arguments);
  PrintError("\n");
}

void Reporter::Error(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Report(REPORT_ERROR, format, arguments);
  va_end(arguments);
}

void Reporter::Failure(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Report(REPORT_FAILURE, format, arguments);
  va_end(arguments);
}

void Reporter::Warning(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Report(REPORT_WARNING, format, arguments);
  va_end(arguments);
}

void Reporter::Raise(int level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Report(level, format, arguments);
  va_end(arguments);
}

} // namespace Sorrel::System
