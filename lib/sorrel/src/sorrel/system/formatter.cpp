#include "sorrel/system/formatter.h"

#include "sorrel/system/string.h"

#include <cstdio>

namespace Sorrel::System {

void Formatter::FormatArguments(String& string, const char* format, va_list arguments) {
  const int reserve = String::Scale(1.25f, Sequences::Length(format));
  // Without any storage (an empty format into a String that owns nothing)
  // there would be no room even for the terminator.
  if (string.Allocated < reserve || string.Allocated < 1)
    string.Allocate(reserve);
  for (;;) {
    va_list attempt;
    va_copy(attempt, arguments);
    const int needed = std::vsnprintf(string.Data, static_cast<size_t>(string.Allocated), format, attempt);
    va_end(attempt);
    if (needed < 0 || needed > String::Largest) {
      string.Size = 0;
      string.Terminate();
      return;
    }
    if (needed <= string.Allocated - 1) {
      string.Size = needed;
      string.Terminate();
      return;
    }
    // The C library tells the length it needs; grow by the String's own steps
    // until that fits, then print once more. What was printed is dropped.
    string.Size = 0;
    while (string.Allocated - 1 < needed)
      string.Allocate(0);
  }
}

} // namespace Sorrel::System
