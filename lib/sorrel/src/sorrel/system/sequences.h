#pragma once

// Routines over raw text: comparison, equality, hashing, character classes,
// case conversion and number parsing. A text is either a pointer and a size in
// bytes or a zero-terminated pointer. Sequences is the empty base of Sequence,
// whose text types all go through these routines.
//
// Bytes count as signed 8-bit values in every difference, hash and comparison
// here (a byte of 0x80 or above is negative), except in the zero-terminated
// Compare, which orders them as unsigned. Case folding is ASCII only
// (Characters::Lowercase); caseless always means both bytes folded before they
// are compared. Character classes never hold a byte of 0x80 or above.
//
// Nothing here allocates, keeps state or logs, except the two assertions of the
// bounded Equals. A null pointer in a zero-terminated form is the empty text;
// null pointers and sizes of 0 or less give the neutral results said below.

#include <cstdint>
#include <cstring>

namespace Sorrel::System {

class Sequences {
public:
  // Three-way comparison: 0 when equal, negative when left orders first,
  // positive when it orders after. The zero-terminated form gives -1, 0 or 1
  // as strcmp orders the texts; the bounded form (left, right, size) gives the
  // difference of the first differing pair of bytes in exactly `size` bytes of
  // both; the sized form compares the common prefix the same way and, when it
  // is equal, gives leftSize - rightSize. The forms with a trailing `caseless`
  // choose between the exact and the caseless routine.
  static int Compare(const char* left, const char* right);
  static int Compare(const char* left, const char* right, int size);
  static int Compare(const char* left, int leftSize, const char* right, int rightSize);
  static int Compare(const char* left, int leftSize, const char* right, int rightSize,
                     bool caseless);
  static int Compare(const char* left, const char* right, bool caseless);

  // As Compare on folded bytes; the zero-terminated form gives the folded
  // difference, the terminator counting as byte 0.
  static int CompareCaseless(const char* left, const char* right);
  static int CompareCaseless(const char* left, const char* right, int size);
  static int CompareCaseless(const char* left, int leftSize, const char* right, int rightSize);

  // As Compare over the same common prefix, but scanned from its end: the last
  // differing position decides. An equal prefix gives the length difference.
  static int CompareReverse(const char* left, const char* right);
  static int CompareReverse(const char* left, const char* right, int size);
  static int CompareReverse(const char* left, int leftSize, const char* right, int rightSize);
  static int CompareReverseCaseless(const char* left, const char* right);
  static int CompareReverseCaseless(const char* left, const char* right, int size);
  static int CompareReverseCaseless(const char* left, int leftSize, const char* right,
                                    int rightSize);

  // Equality. The same pointer is always equal. The bounded forms look at
  // exactly `size` bytes and answer true for a size of 0 or less (the bounded
  // Equals asserts that both texts are there and that size > 0 first) and
  // false for a null text. The sized forms are false for different sizes and
  // true for two empty texts. Caseless forward equality rejects early on the
  // last byte, reverse equality on the first; exact forward equality is the
  // C library's memcmp.
  static bool Equals(const char* left, const char* right);
  static bool Equals(const char* left, const char* right, int size);
  // Inline: two texts of one size are compared at once, 8 to 16 bytes as
  // two words that may overlap, others by memcmp.
  static bool Equals(const char* left, int leftSize, const char* right, int rightSize) {
    if (leftSize != rightSize)
      return false;
    if (left == right || leftSize <= 0)
      return true;
    if (!left || !right)
      return Equals(left, right, leftSize);
    if (leftSize >= 8 && leftSize <= 16)
      return EightBytes(left) == EightBytes(right) &&
             EightBytes(left + leftSize - 8) == EightBytes(right + leftSize - 8);
    return std::memcmp(left, right, static_cast<size_t>(leftSize)) == 0;
  }
  static bool Equals(const char* left, const char* right, int size, bool caseless);
  static bool Equals(const char* left, int leftSize, const char* right, int rightSize,
                     bool caseless);
  static bool EqualsCaseless(const char* left, const char* right);
  static bool EqualsCaseless(const char* left, const char* right, int size);
  static bool EqualsCaseless(const char* left, int leftSize, const char* right, int rightSize);
  static bool EqualsReverse(const char* left, const char* right);
  static bool EqualsReverse(const char* left, const char* right, int size);
  static bool EqualsReverse(const char* left, int leftSize, const char* right, int rightSize);
  static bool EqualsReverse(const char* left, int leftSize, const char* right, int rightSize,
                            bool caseless);
  static bool EqualsReverseCaseless(const char* left, const char* right);
  static bool EqualsReverseCaseless(const char* left, const char* right, int size);
  static bool EqualsReverseCaseless(const char* left, int leftSize, const char* right,
                                    int rightSize);

  // The length of a zero-terminated text; 0 for null.
  static int Length(const char* text);

  // 5381, then hash * 33 + byte from the last byte to the first, wrapping in
  // 32 bits; 0 for null or an empty text. HashCaseless hashes folded bytes.
  static int Hash(const char* data, int size);
  static int HashCaseless(const char* data, int size);

  // Whole-text classes: true when every byte is in the class, false for null
  // or an empty text. IsProper: an upper-case letter, then lower-case letters
  // only. IsAlpha, IsAlphanumeric: ASCII letters (and digits).
  static bool IsUppercase(const char* data, int size);
  static bool IsLowercase(const char* data, int size);
  static bool IsProper(const char* data, int size);
  static bool IsAlpha(const char* data, int size);
  static bool IsDecimal(const char* data, int size);
  static bool IsAlphanumeric(const char* data, int size);
  static bool IsBinary(const char* data, int size);
  static bool IsOctal(const char* data, int size);
  static bool IsHex(const char* data, int size);

  // One-character classes: 'A'..'Z', 'a'..'z', '0'..'7', and an ASCII letter.
  static constexpr bool IsUppercase(char c) { return c >= 'A' && c <= 'Z'; }
  static constexpr bool IsLowercase(char c) { return c >= 'a' && c <= 'z'; }
  static constexpr bool IsOctal(char c) { return c >= '0' && c <= '7'; }
  static constexpr bool IsLetter(char c) { return IsUppercase(c) || IsLowercase(c); }

  // In-place case conversion of ASCII letters; nothing for null or size <= 0.
  // Proper makes the first letter of every run of letters upper case and the
  // rest lower case: "hELLO wORLD-x" becomes "Hello World-X".
  static void Lowercase(char* data, int size);
  static void Uppercase(char* data, int size);
  static void Proper(char* data, int size);

  // Integers. An optional '-' or '+', then digits of the radix up to the end
  // or the first byte that is not one; the rest is ignored. The value wraps in
  // 64 bits without notice ("9223372036854775808" is INT64_MIN); no digits, a
  // null text or size <= 0 give 0. After the sign Octal skips "0x", "0X" or a
  // single '0', and Hex skips "0x", "0X" or '#'.
  static int64_t Binary(const char* data, int size);
  static int64_t Octal(const char* data, int size);
  static int64_t Decimal(const char* data, int size);
  static int64_t Hex(const char* data, int size);
  static int64_t Hex(const char* text);

  // Radix 2, 8, 10 or 16 calls the parser of that radix, 0 detects it, any
  // other gives 0. Detection, after the sign: '1'..'9' reads decimal; '0'
  // followed by '0'..'7' reads octal, "0x" or "0X" hexadecimal; anything else
  // ("0", "08", "0b1") gives 0. After the detected prefix ('0' or "0x") only
  // digits of the radix are read, up to the first byte that is not one: a
  // second sign or prefix ends the number ("0x-1", "0x0x1f" and "00x1" give
  // 0), as in the C library's own detection (strtoll with base 0). Two
  // things differ from it: no leading white space is passed over (" 42"
  // gives 0, not 42), and a value out of range wraps in 64 bits, as every
  // parser here does, where the C library's stops at INT64_MIN or INT64_MAX
  // ("0x10000000000000001" gives 1, not INT64_MAX).
  static int64_t Integer(int radix, const char* data, int size);
  static int64_t Integer(const char* data, int size);

  // A real: an optional sign, decimal digits, optionally '.' and more digits,
  // then, when there was a digit, optionally 'e' or 'E', a sign and exponent
  // digits. Parsing stops at the first byte that does not fit; the accepted
  // text is converted with correct rounding, and a value out of range gives
  // infinity or zero. No digit before the exponent (an empty text, ".", "e5",
  // a lone sign, leading white space) gives NaN.
  static double Real(const char* data, int size);

  // A quiet not-a-number.
  static double NaN();

  // Searches: the first (or, for the reverse forms, the last) place where
  // the pattern occurs in the text, or null; a null or empty pattern, or one
  // longer than the text, is never found. The forms with a trailing
  // `caseless` choose between the exact and the caseless routine; the
  // two-argument forms search zero-terminated texts, and the exact forward
  // one is the C library's substring search, which finds an empty pattern at
  // the start of the text.
  static const char* Search(const char* data, int size, const char* pattern, int patternSize);
  static const char* SearchCaseless(const char* data, int size, const char* pattern,
                                    int patternSize);
  static const char* SearchReverse(const char* data, int size, const char* pattern,
                                   int patternSize);
  static const char* SearchReverseCaseless(const char* data, int size, const char* pattern,
                                           int patternSize);
  static const char* Search(const char* data, int size, const char* pattern, int patternSize,
                            bool caseless);
  static const char* SearchReverse(const char* data, int size, const char* pattern,
                                   int patternSize, bool caseless);
  static const char* Search(const char* text, const char* pattern);
  static const char* SearchCaseless(const char* text, const char* pattern);
  static const char* SearchReverse(const char* text, const char* pattern);
  static const char* SearchReverseCaseless(const char* text, const char* pattern);

private:
  // The eight bytes from `data` as one word, in memory order.
  static uint64_t EightBytes(const char* data) {
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
  }
};

} // namespace Sorrel::System
