#pragma once

// printf-style formatting into a String.

#include <cstdarg>

namespace Sorrel::System {

class String;

class Formatter {
public:
  // Replaces the text of `string` by the formatted text, through the C
  // library's bounded print. The String first gets room for 1.25 x the length
  // of the format (when it has less), then grows by its own rule
  // (String::Allocate(0)) until the text fits. The argument list is read
  // afresh, through a copy, for every attempt; `arguments` itself is left
  // unread. Neither the format nor the arguments may point into the String's
  // own buffer, which growth frees (String::Format formats into a temporary
  // and has no such limit). A text the C library cannot produce (an encoding
  // error, or one longer than String::Largest) leaves the String empty.
  static void FormatArguments(String& string, const char* format, va_list arguments)
      __attribute__((format(printf, 2, 0)));
};

} // namespace Sorrel::System
