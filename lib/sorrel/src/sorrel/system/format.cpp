/*
 * Scans a format text for conversion specifiers and records each with its bits, its numbers and a
 * view of its characters. Parse moves a cursor through the text, NumberAt reads a width or
 * precision, and ConversionOf decides whether a letter completes a specifier. Because the views
 * point into the Format's own characters, copies and moves end with Rebase, which carries their
 * offsets over to the new text.
 */
#include "sorrel/system/format.h"

#include "sorrel/system/parser.h"

#include <utility>

namespace Sorrel::System {

namespace {

using Specifier = FormatSpecifier;

// The bit a conversion letter sets; 0 for a letter outside the table.
uint64_t ConversionOf(char letter) {
  switch (letter) {
  case 'c': return Specifier::SPECIFIER_C;
  case 'd': return Specifier::SPECIFIER_D;
  case 'i': return Specifier::SPECIFIER_I;
  case 'o': return Specifier::SPECIFIER_O;
  case 'u': return Specifier::SPECIFIER_U;
  case 'x': return Specifier::SPECIFIER_X;
  case 'X': return Specifier::SPECIFIER_UPPER_X;
  case 'e': return Specifier::SPECIFIER_E;
  case 'E': return Specifier::SPECIFIER_UPPER_E;
  case 'f': return Specifier::SPECIFIER_F;
  case 'g': return Specifier::SPECIFIER_G;
  case 'G': return Specifier::SPECIFIER_UPPER_G;
  case 'n': return Specifier::SPECIFIER_N;
  case 'p': return Specifier::SPECIFIER_P;
  case 's': return Specifier::SPECIFIER_S;
  case '%': return Specifier::SPECIFIER_PERCENT;
  default: return 0;
  }
}

// A number of digits at the cursor, or `none` (with the star bit when a '*'
// stands there and `star` is not 0).
int NumberAt(StringParser& parser, FormatSpecifier& specifier, uint64_t star) {
  if (parser.ParseDigits())
    return static_cast<int>(parser.Marked.Decimal());
  // With `star` 0 a '*' stays unread. Scanning mode has stepped over one already, so "%**d" stops
  // at the second and makes no specifier.
  if (star != 0 && parser.Is('*')) {
    parser.Next();
    specifier.Set(star);
  }
  return -1;
}

} // namespace

Format::Format(const char* text, FormatMode mode) : String(text) { Parse(mode); }

Format::Format(const char* data, int size, FormatMode mode) : String(data, size) { Parse(mode); }

Format::Format(const Format& format)
    : Disposable(), String(format), Mode(format.Mode), Specifiers(format.Specifiers) {
  // The copied specifiers still view the other Format's text until this moves them.
  Rebase(format.Data);
}

Format::Format(Format&& format) noexcept : Disposable(), String() { *this = std::move(format); }

Format& Format::operator=(const Format& format) {
  if (this == &format)
    return *this;
  String::operator=(format);
  Mode = format.Mode;
  Specifiers = format.Specifiers;
  Rebase(format.Data);
  return *this;
}

Format& Format::operator=(Format&& format) noexcept {
  if (this == &format)
    return *this;
  // Kept before the move, which may change format.Data; Rebase needs the old start to work out the
  // offsets.
  const char* from = format.Data;
  String::operator=(std::move(format));
  Mode = format.Mode;
  Specifiers = std::move(format.Specifiers);
  Rebase(from);
  return *this;
}

void Format::Rebase(const char* from) {
  for (int i = 0; i < Specifiers.Size; ++i) {
    Substring& text = Specifiers.Data[i].Text;
    // In "a%db" the view starts 1 past `from` and so lands at Data + 1, with its size of 2
    // unchanged.
    text.Assign(Data + (text.Data - from), text.Size);
  }
}

void Format::Parse(FormatMode mode) {
  Specifiers.Destroy();
  Mode = mode;
  if (mode == FORMAT_NONE)
    return;
  const bool printing = mode == FORMAT_PRINTING;
  StringParser parser(Data, Size);
  while (!parser.Eof()) {
    if (!parser.Is('%')) {
      parser.Next();
      continue;
    }
    FormatSpecifier specifier;
    const int start = parser.Position();
    parser.Next();
    if (printing) {
      // Flags go before the width, so the '0' of "%05d" is skipped as a flag and the width reads
      // 5.
      parser.SkipAny("-+ #0", 5);
      specifier.Width = NumberAt(parser, specifier, Specifier::SPECIFIER_STAR_WIDTH);
      // Stands when no '.' follows. "%.f" gives -1 as well, since NumberAt finds no digits.
      specifier.Precision = -1;
      if (parser.Is('.')) {
        parser.Next();
        specifier.Precision = NumberAt(parser, specifier, Specifier::SPECIFIER_STAR_PRECISION);
      }
    } else {
      if (parser.Is('*'))
        parser.Next();
      specifier.Width = NumberAt(parser, specifier, 0);
    }
    // Tested before the single letters: otherwise "%lld" would take one 'l' as its length and meet
    // the second where the conversion belongs.
    if (parser.Is("ll")) {
      parser.Next(2);
    } else if (parser.IsAny("hlL")) {
      const char length = *parser.Current();
      specifier.Set(length == 'h'   ? Specifier::SPECIFIER_H
                    : length == 'l' ? Specifier::SPECIFIER_L
                                    : 0);
      parser.Next();
    }
    // The end is checked before the cursor is read, so a text ending in "%5" yields no specifier.
    const uint64_t conversion = parser.Eof() ? 0 : ConversionOf(*parser.Current());
    // Not a conversion: the characters stay literal text, and the scan goes
    // on at the letter, which may start the next specifier.
    if (conversion == 0)
      continue;
    specifier.Set(conversion);
    parser.Next();
    // In "x=%-5.2f;" start is 2 and the cursor now stands at 8, giving the 6 characters "%-5.2f".
    specifier.Text.Assign(Data + start, parser.Position() - start);
    Specifiers.Append(specifier);
  }
}

} // namespace Sorrel::System
