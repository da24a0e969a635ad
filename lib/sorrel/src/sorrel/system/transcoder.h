#pragma once

// In-place text codecs: URL form encoding and base64, rewriting one String,
// and hexadecimal text appended to a String.
//
//   String credentials("user:password");
//   Transcoder(&credentials).Base64Encode();   // "dXNlcjpwYXNzd29yZA=="
//
// A Transcoder refers to a String it does not own and lives for one call.
// Each in-place operation builds the result aside and then replaces the
// String's text with it, so a String that referred to someone else's
// characters ends up owning its result. An empty String stays as it is.
// Nothing is reported: malformed escapes are copied, and characters that are
// not digits of the code count as 0.

#include "sorrel/system/string.h"

#include <array>

namespace Sorrel::System {

class Transcoder {
public:
  // "A".."Z", "a".."z", "0".."9", "+", "/".
  static const char Base64Alphabet[65];
  // For each byte, its index in the alphabet; 0 for every other byte, '='
  // included.
  static const std::array<unsigned char, 256> Base64Values;
  // "0123456789abcdef".
  static const char HexDigits[17];
  // For each byte, the value of a hexadecimal digit in either case; 0 for
  // every other byte.
  static const std::array<unsigned char, 256> HexValues;

  explicit Transcoder(String* string) : Target(string) {}

  // Letters and digits stay, a space becomes '+', every other byte '%' and
  // two upper-case hexadecimal digits ('-', '.', '_', '~' and bytes 128-255
  // too). Reads the text up to its size or its first zero byte, whichever
  // comes first; what follows a zero byte is dropped.
  void UrlEncode();
  // '+' becomes a space and '%' with two hexadecimal digits the byte of
  // that value; every other byte, a '%' without two digits after it
  // included, stays. Reads up to the size or the first zero byte, like
  // UrlEncode.
  void UrlDecode();
  // The base64 text of all the bytes, zero bytes included, padded with '='
  // to a multiple of four characters, without line breaks.
  void Base64Encode();
  // The bytes of base64 text, read in groups of four characters. Each group
  // gives three bytes, zero bytes included, except that a group ending in
  // one '=' or cut to three characters gives two, and one ending in two '='
  // or cut to two characters gives one; a group of fewer characters gives
  // none. Characters outside the alphabet count as 0.
  void Base64Decode();

  // Appends two lower-case digits per byte; answers the characters appended
  // (2 x size). Text whose digits would not fit a String appends nothing,
  // after an error line, and answers 0. In both hex operations the bytes may
  // lie in the target itself.
  static int HexEncode(const char* data, int size, String& target);
  // Appends one byte per pair of characters, an odd last character ignored;
  // answers the bytes appended.
  static int HexDecode(const char* data, int size, String& target);

private:
  String* Target;
};

} // namespace Sorrel::System
