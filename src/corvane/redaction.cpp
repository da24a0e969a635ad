#include "corvane/redaction.h"

#include <cstring>

namespace Corvane::Desktop {

using Sorrel::System::Sequence;
using Sorrel::System::String;
using Sorrel::System::Substring;

namespace {

constexpr char NAME[] = "token";
constexpr int8_t NAME_SIZE = sizeof(NAME) - 1;
constexpr char HIDDEN[] = "\"***";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

String Redaction::Of(const Sequence& text) {
  Redaction redaction;
  String out;
  redaction.Append(text.Data, text.Size, out);
  return out;
}

void Redaction::Reset() {
  At = OUTSIDE;
  Escaped = false;
  Matched = 0;
}

void Redaction::Append(const char* data, int size, String& out) {
  Read(
      data, size, [&](int from, int to) { out.Append(data + from, to - from); },
      [&](const char* text, int length) { out.Append(text, length); });
}

Substring Redaction::Show(const char* data, int size, String& spare) {
  // Most pieces hide nothing: they are read once, and shown as they are.
  const Redaction before = *this;
  int kept = 0;
  bool written = false;
  Read(
      data, size, [&](int from, int to) { kept += to - from; },
      [&](const char*, int) { written = true; });
  if (!written && kept == size)
    return Substring(data, size);
  *this = before;
  spare.Erase();
  Append(data, size, spare);
  return spare;
}

template <typename Keep, typename Write>
void Redaction::Read(const char* data, int size, Keep keep, Write write) {
  // Kept bytes go in runs: from `kept` up to the byte that is dropped or
  // that something is written before.
  int kept = 0;
  const auto flush = [&](int to) {
    if (to > kept)
      keep(kept, to);
  };
  // Only quotation marks and backslashes matter between and inside strings
  // that are not "token", and a large text is mostly those: they are found
  // with memchr. The next quotation mark at or after a position is searched
  // for once and kept while the reading has not passed it, so that many
  // backslashes before it do not search the rest of the text each time.
  int nextQuote = -1;
  const auto quoteAt = [&](int from) {
    if (nextQuote < from) {
      const void* found = std::memchr(data + from, '"', static_cast<size_t>(size - from));
      nextQuote = found ? static_cast<int>(static_cast<const char*>(found) - data) : size;
    }
    return nextQuote;
  };
  for (int index = 0; index < size;) {
    switch (At) {
    case OUTSIDE:
      index = quoteAt(index);
      if (index < size) {
        At = STRING;
        Escaped = false;
        Matched = 0;
        ++index;
      }
      break;
    case STRING: {
      if (!Escaped && Matched < 0) {
        const int quote = quoteAt(index);
        const void* slash = std::memchr(data + index, '\\', static_cast<size_t>(quote - index));
        index = slash ? static_cast<int>(static_cast<const char*>(slash) - data) : quote;
        if (index == size)
          break;
      }
      const char c = data[index];
      if (Escaped) {
        Escaped = false;
        Matched = -1;
      } else if (c == '\\') {
        Escaped = true;
        Matched = -1;
      } else if (c == '"') {
        At = Matched == NAME_SIZE ? AFTER_NAME : OUTSIDE;
      } else {
        Matched = Matched >= 0 && Matched < NAME_SIZE && c == NAME[Matched]
                      ? static_cast<int8_t>(Matched + 1)
                      : int8_t{-1};
      }
      ++index;
      break;
    }
    case AFTER_NAME: {
      const char c = data[index];
      // Anything but blanks and the colon shows the string was no member's
      // name; it is read again from outside.
      if (c == ':') {
        At = BEFORE_VALUE;
        ++index;
      } else if (IsBlank(c)) {
        ++index;
      } else {
        At = OUTSIDE;
      }
      break;
    }
    case BEFORE_VALUE: {
      const char c = data[index];
      if (IsBlank(c)) {
        ++index;
      } else if (c == '{' || c == '[') {
        At = OUTSIDE;
      } else {
        flush(index);
        write(HIDDEN, int(sizeof(HIDDEN)) - 1);
        At = c == '"' ? HIDDEN_STRING : HIDDEN_SCALAR;
        Escaped = false;
        kept = ++index;
      }
      break;
    }
    case HIDDEN_STRING: {
      const char c = data[index];
      if (Escaped)
        Escaped = false;
      else if (c == '\\')
        Escaped = true;
      else if (c == '"')
        At = OUTSIDE;
      // The closing quote is kept; the value's bytes are not.
      if (At != OUTSIDE)
        kept = index + 1;
      ++index;
      break;
    }
    case HIDDEN_SCALAR: {
      const char c = data[index];
      if (c == ',' || c == '}' || c == ']' || IsBlank(c)) {
        write("\"", 1);
        At = OUTSIDE;
      } else {
        kept = ++index;
      }
      break;
    }
    }
  }
  flush(size);
}

} // namespace Corvane::Desktop
