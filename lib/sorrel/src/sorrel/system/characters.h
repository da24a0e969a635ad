#pragma once

// One-character tests and case folding, shared by the text routines, the
// parsers and the codecs.
//
// ASCII only and independent of the process locale. A character is looked at
// as a signed 8-bit value, so bytes 128 to 255 are never letters, digits,
// white space or line breaks: they have no case, count as control characters
// (being negative) and as symbols (being not alphanumeric).

namespace Sorrel::System {

class Characters {
public:
  // '0'..'9'.
  static constexpr bool IsNumeric(char c) { return c >= '0' && c <= '9'; }

  // '0'..'9', 'a'..'f' and 'A'..'F'.
  static constexpr bool IsHex(char c) {
    const char folded = Lowercase(c);
    return IsNumeric(c) || (folded >= 'a' && folded <= 'f');
  }

  // An ASCII letter or digit.
  static constexpr bool IsAlphanumeric(char c) {
    const char folded = Lowercase(c);
    return (folded >= 'a' && folded <= 'z') || IsNumeric(c);
  }

  // '_', or an ASCII letter or digit.
  static constexpr bool IsIdentifier(char c) { return c == '_' || IsAlphanumeric(c); }

  // The printable ASCII characters that are neither letters, digits nor space.
  static constexpr bool IsPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
  }

  // Anything not alphanumeric: also space, '_', control characters and bytes
  // 128 to 255.
  static constexpr bool IsSymbol(char c) { return !IsAlphanumeric(c); }

  // Tab or ','.
  static constexpr bool IsSeparator(char c) { return c == '\t' || c == ','; }

  // Below 32 as a signed value (so bytes 128 to 255 too), or 127.
  static constexpr bool IsControl(char c) {
    const auto value = static_cast<signed char>(c);
    return value < 32 || value == 127;
  }

  // Tab, line feed, carriage return or space.
  static constexpr bool IsWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
  }

  // Carriage return or line feed.
  static constexpr bool IsNewline(char c) { return c == '\r' || c == '\n'; }

  // 'A'..'Z' become 'a'..'z'; every other character stays.
  static constexpr char Lowercase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
  }

  static constexpr bool Equals(char left, char right) { return left == right; }
  static constexpr bool EqualsCaseless(char left, char right) {
    return Lowercase(left) == Lowercase(right);
  }
  static constexpr bool Equals(char left, char right, bool caseless) {
    return caseless ? EqualsCaseless(left, right) : Equals(left, right);
  }
};

} // namespace Sorrel::System
