#pragma once

// Format: a printf-style or scanf-style format text with the list of its
// conversion specifiers, parsed once in one of two modes. Unlike a Formatter
// (sorrel/system/formatter.h) it captures no arguments: the formatted stream
// (sorrel/system/format_stream.h) walks the specifiers one by one and gives
// each its value then.
//
//   Format format("x=%-5.2f;", FORMAT_PRINTING);
//   format.Specifiers[0].Width;        // 5
//   format.Specifiers[0].Text;         // "%-5.2f", a view into the format
//
// Parsing. A specifier runs from a '%' through its conversion letter:
//  - printing: the flag characters "-+ #0" (no bits), a width of digits or
//    '*', then optionally '.' and a precision of digits or '*'; a '*' sets
//    its bit and leaves the number -1, as does a number not given;
//  - scanning: an optional '*' (no bit) and a width of digits (-1 when none);
//    the precision is always 0;
//  - then a length: "ll" (no bit), 'h', 'l' or 'L' (no bit);
//  - then one of the letters c d i o u x X e E f g G n p s %. Any other
//    character, or the end of the text, makes no specifier: the characters
//    stay literal text, and the letter may begin the next specifier.
// The literal text is everything outside the specifiers' Text views.
//
// The views point into the Format's own text: it must not change while the
// specifiers are used. Copies are deep and their specifiers view the copy's
// own text.

#include "sorrel/structure/array.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Sorrel::System {

enum FormatMode : int {
  // Nothing parsed: no specifiers whatever the text.
  FORMAT_NONE = 0,
  FORMAT_PRINTING = 1,
  FORMAT_SCANNING = 2,
};

// One conversion of a Format's text.
struct FormatSpecifier {
  // The bits of Flags (a layout of their own, apart from FormatField's).
  static constexpr uint64_t SPECIFIER_C = 0x1;
  static constexpr uint64_t SPECIFIER_D = 0x4;
  static constexpr uint64_t SPECIFIER_I = 0x8;
  static constexpr uint64_t SPECIFIER_O = 0x10;
  static constexpr uint64_t SPECIFIER_U = 0x20;
  static constexpr uint64_t SPECIFIER_X = 0x40;
  static constexpr uint64_t SPECIFIER_UPPER_X = 0x80;
  static constexpr uint64_t SPECIFIER_E = 0x100;
  static constexpr uint64_t SPECIFIER_UPPER_E = 0x200;
  static constexpr uint64_t SPECIFIER_F = 0x400;
  static constexpr uint64_t SPECIFIER_G = 0x800;
  static constexpr uint64_t SPECIFIER_UPPER_G = 0x1000;
  static constexpr uint64_t SPECIFIER_N = 0x8000;
  static constexpr uint64_t SPECIFIER_P = 0x10000;
  static constexpr uint64_t SPECIFIER_S = 0x20000;
  // Printing mode only.
  static constexpr uint64_t SPECIFIER_STAR_WIDTH = 0x80000;
  static constexpr uint64_t SPECIFIER_STAR_PRECISION = 0x100000;
  static constexpr uint64_t SPECIFIER_PERCENT = 0x200000;
  static constexpr uint64_t SPECIFIER_H = 0x40000000;
  // Bit 31 of the low word and the whole high word.
  static constexpr uint64_t SPECIFIER_L = 0xFFFFFFFF80000000;

  // Groups.
  static constexpr uint64_t SPECIFIER_INTEGERS = 0xFC;
  static constexpr uint64_t SPECIFIER_SIGNED = 0xC;
  static constexpr uint64_t SPECIFIER_UNSIGNED = 0xF0;
  static constexpr uint64_t SPECIFIER_HEX = 0xC0;
  static constexpr uint64_t SPECIFIER_REALS = 0x1F00;

  System::Flags<uint64_t> Flags;
  // From digits; -1 when none (or a '*') was given.
  int Width = 0;
  // From digits in printing mode, -1 when none (or a '*') was given; 0 in
  // scanning mode.
  int Precision = 0;
  // From the '%' through the conversion letter, in the Format's text.
  Substring Text;

  void Set(uint64_t bits) { Flags.Assign(Flags | bits); }
  // The Flags::Is rule: a shared bit, or a word equal to the mask.
  bool Is(uint64_t mask) const { return Flags.Is(mask); }
};

class Format : public String {
public:
  FormatMode Mode = FORMAT_NONE;
  Structure::Array<FormatSpecifier> Specifiers;

  Format() = default;
  // Copy the text (a null text is the empty one), then Parse(mode).
  Format(const char* text, FormatMode mode);
  Format(const char* data, int size, FormatMode mode);
  Format(const Format& format);
  Format(Format&& format) noexcept;
  Format& operator=(const Format& format);
  Format& operator=(Format&& format) noexcept;
  ~Format() override = default;

  // Drops the specifiers, takes the mode and, unless it is FORMAT_NONE,
  // parses the text in it; the same text may be parsed again in another
  // mode.
  void Parse(FormatMode mode);

private:
  // Makes every specifier's Text view this Format's own text, at the offset
  // it had in `from`'s.
  void Rebase(const char* from);
};

} // namespace Sorrel::System
