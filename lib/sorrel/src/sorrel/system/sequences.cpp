#include "sorrel/system/sequences.h"

#include "sorrel/system/characters.h"
#include "sorrel/system/console.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Sorrel::System {

namespace {

// How the two kinds of comparison see a byte: signed, as it is or folded.
struct Exact {
  static int Value(char c) { return static_cast<signed char>(c); }
};
struct Caseless {
  static int Value(char c) { return static_cast<signed char>(Characters::Lowercase(c)); }
};

uint64_t Word(const char* data) {
  uint64_t word;
  std::memcpy(&word, data, sizeof word);
  return word;
}

// The difference of the first pair of bytes that differs, folded, among the
// eight at `at`, whose words differ in the bits of `differing`; 0 when they
// differ only in case. Exact bytes on a little-endian machine are found from
// the lowest differing bit.
template <typename Fold>
int FirstDifference(const char* left, const char* right, int at,
                    [[maybe_unused]] uint64_t differing) {
  if constexpr (std::is_same_v<Fold, Exact> && std::endian::native == std::endian::little) {
    at += std::countr_zero(differing) / 8;
    return Exact::Value(left[at]) - Exact::Value(right[at]);
  } else {
    for (const int end = at + 8; at < end; ++at)
      if (const int difference = Fold::Value(left[at]) - Fold::Value(right[at]))
        return difference;
    return 0;
  }
}

// The difference of the first differing pair of bytes, walking forwards and
// skipping identical groups of eight. Past the last whole group the final
// eight bytes are compared as a group again: the ones it shares with the
// groups before are equal, so the first difference in it is the first of all.
template <typename Fold> inline int Forward(const char* left, const char* right, int size) {
  int index = 0;
  // Measured as what is left: index + 8 would overflow near the largest size.
  for (; size - index >= 8; index += 8)
    if (const uint64_t differing = Word(left + index) ^ Word(right + index))
      if (const int difference = FirstDifference<Fold>(left, right, index, differing))
        return difference;
  if (index == size)
    return 0;
  if (index > 0) {
    const int last = size - 8;
    const uint64_t differing = Word(left + last) ^ Word(right + last);
    return differing ? FirstDifference<Fold>(left, right, last, differing) : 0;
  }
  for (; index < size; ++index)
    if (const int difference = Fold::Value(left[index]) - Fold::Value(right[index]))
      return difference;
  return 0;
}

// The difference of the last differing pair of bytes: the size mod 8 trailing
// bytes first, then groups of eight from the back.
template <typename Fold> int Backward(const char* left, const char* right, int size) {
  int index = size;
  for (const int groups = size - size % 8; index > groups;) {
    --index;
    if (const int difference = Fold::Value(left[index]) - Fold::Value(right[index]))
      return difference;
  }
  for (; index >= 8; index -= 8) {
    if (Word(left + index - 8) == Word(right + index - 8))
      continue;
    for (int at = index - 1; at >= index - 8; --at)
      if (const int difference = Fold::Value(left[at]) - Fold::Value(right[at]))
        return difference;
  }
  return 0;
}

const char* Text(const char* text) { return text ? text : ""; }

template <typename Fold> int Bounded(const char* left, const char* right, int size, bool reverse) {
  if (left == right || size <= 0)
    return 0;
  if (!left || !right)
    return left ? 1 : -1;
  return reverse ? Backward<Fold>(left, right, size) : Forward<Fold>(left, right, size);
}

template <typename Fold>
int Sized(const char* left, int leftSize, const char* right, int rightSize, bool reverse) {
  leftSize = std::max(leftSize, 0);
  rightSize = std::max(rightSize, 0);
  if (const int difference =
          Bounded<Fold>(left, right, std::min(leftSize, rightSize), reverse))
    return difference;
  return leftSize - rightSize;
}

template <typename Fold> int ZeroTerminatedReverse(const char* left, const char* right) {
  return Sized<Fold>(left, Sequences::Length(left), right, Sequences::Length(right), true);
}

// The bounded equalities past their assertions: the same pointer is equal,
// a null text is not, and no bytes are. Exact forward equality is memcmp;
// caseless forward equality rejects early on the last byte, backward
// equality on the first.
template <typename Fold, bool Backwards>
bool BoundedEquals(const char* left, const char* right, int size) {
  if (left == right)
    return true;
  if (!left || !right)
    return false;
  if (size <= 0)
    return true;
  if constexpr (std::is_same_v<Fold, Exact> && !Backwards)
    return std::memcmp(left, right, static_cast<size_t>(size)) == 0;
  if (Backwards)
    return Fold::Value(left[0]) == Fold::Value(right[0]) && Backward<Fold>(left, right, size) == 0;
  return Fold::Value(left[size - 1]) == Fold::Value(right[size - 1]) &&
         Forward<Fold>(left, right, size) == 0;
}

// The sized equalities: different sizes differ, the same pointer or two
// empty texts are equal, and otherwise the bounded equality decides.
template <bool (*Bounded)(const char*, const char*, int)>
bool SizedEquals(const char* left, int leftSize, const char* right, int rightSize) {
  if (leftSize != rightSize)
    return false;
  if (left == right || leftSize <= 0)
    return true;
  return Bounded(left, right, leftSize);
}

template <typename Test> bool Every(const char* data, int size, Test test) {
  if (!data || size <= 0)
    return false;
  return std::all_of(data, data + size, test);
}

bool IsDigit(char c) { return Characters::IsNumeric(c); }

// The value of a digit of any radix up to 16, or 16 for a byte that is none.
unsigned DigitValue(char c) {
  if (Characters::IsNumeric(c))
    return static_cast<unsigned>(c - '0');
  const char folded = Characters::Lowercase(c);
  if (folded >= 'a' && folded <= 'f')
    return static_cast<unsigned>(folded - 'a' + 10);
  return 16;
}

// Consumes a leading '-' or '+'; true for '-'.
bool Negative(const char*& at, const char* end) {
  if (at < end && *at == '-') {
    ++at;
    return true;
  }
  if (at < end && *at == '+')
    ++at;
  return false;
}

bool HexPrefix(const char* at, const char* end) {
  return end - at >= 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X');
}

// Wraps like two's-complement arithmetic, computed without signed overflow.
int64_t Signed(uint64_t value, bool negative) {
  return static_cast<int64_t>(negative ? 0 - value : value);
}

uint64_t Accumulate(const char* at, const char* end, unsigned radix) {
  uint64_t value = 0;
  for (; at < end; ++at) {
    const unsigned digit = DigitValue(*at);
    if (digit >= radix)
      break;
    value = value * radix + digit;
  }
  return value;
}

const char* SkipDigits(const char* at, const char* end) {
  while (at < end && Characters::IsNumeric(*at))
    ++at;
  return at;
}

// The power of ten of the leading digit of a real that the conversion found
// out of range, to tell overflow from underflow. Only its sign matters, so the
// exponent saturates.
int64_t Magnitude(const char* integer, const char* point, const char* fraction,
                  const char* fractionEnd, const char* exponent, const char* exponentEnd,
                  bool exponentNegative) {
  int64_t order = 0;
  const char* first = std::find_if(integer, point, [](char c) { return c != '0'; });
  if (first != point) {
    order = point - first - 1;
  } else {
    const char* leading = std::find_if(fraction, fractionEnd, [](char c) { return c != '0'; });
    order = -(leading - fraction) - 1;
  }
  int64_t power = 0;
  for (const char* at = exponent; at < exponentEnd; ++at)
    power = std::min<int64_t>(power * 10 + (*at - '0'), int64_t{1} << 40);
  return order + (exponentNegative ? -power : power);
}

} // namespace

// The comparisons and equalities of the interface differ only in the fold,
// the direction and the form of their texts; each forwards to the templates
// above with its own three.

int Sequences::Compare(const char* left, const char* right) {
  if (left == right)
    return 0;
  const int order = std::strcmp(Text(left), Text(right));
  return (order > 0) - (order < 0);
}

int Sequences::Compare(const char* left, const char* right, int size) {
  return Bounded<Exact>(left, right, size, false);
}

int Sequences::Compare(const char* left, int leftSize, const char* right, int rightSize) {
  return Sized<Exact>(left, leftSize, right, rightSize, false);
}

int Sequences::Compare(const char* left, int leftSize, const char* right, int rightSize,
                       bool caseless) {
  return caseless ? CompareCaseless(left, leftSize, right, rightSize)
                  : Compare(left, leftSize, right, rightSize);
}

int Sequences::Compare(const char* left, const char* right, bool caseless) {
  return caseless ? CompareCaseless(left, right) : Compare(left, right);
}

int Sequences::CompareCaseless(const char* left, const char* right) {
  left = Text(left);
  right = Text(right);
  for (; *left != 0 || *right != 0; ++left, ++right) {
    if (*left == *right)
      continue;
    if (const int difference = Caseless::Value(*left) - Caseless::Value(*right))
      return difference;
  }
  return 0;
}

int Sequences::CompareCaseless(const char* left, const char* right, int size) {
  return Bounded<Caseless>(left, right, size, false);
}

int Sequences::CompareCaseless(const char* left, int leftSize, const char* right, int rightSize) {
  return Sized<Caseless>(left, leftSize, right, rightSize, false);
}

int Sequences::CompareReverse(const char* left, const char* right) {
  return ZeroTerminatedReverse<Exact>(left, right);
}

int Sequences::CompareReverse(const char* left, const char* right, int size) {
  return Bounded<Exact>(left, right, size, true);
}

int Sequences::CompareReverse(const char* left, int leftSize, const char* right, int rightSize) {
  return Sized<Exact>(left, leftSize, right, rightSize, true);
}

int Sequences::CompareReverseCaseless(const char* left, const char* right) {
  return ZeroTerminatedReverse<Caseless>(left, right);
}

int Sequences::CompareReverseCaseless(const char* left, const char* right, int size) {
  return Bounded<Caseless>(left, right, size, true);
}

int Sequences::CompareReverseCaseless(const char* left, int leftSize, const char* right,
                                      int rightSize) {
  return Sized<Caseless>(left, leftSize, right, rightSize, true);
}

bool Sequences::Equals(const char* left, const char* right) {
  return left == right || std::strcmp(Text(left), Text(right)) == 0;
}

bool Sequences::Equals(const char* left, const char* right, int size) {
  SORREL_ASSERT_TEXT(left != 0 && right != 0, "left != 0 && right !=0");
  SORREL_ASSERT(size > 0);
  return BoundedEquals<Exact, false>(left, right, size);
}

bool Sequences::Equals(const char* left, const char* right, int size, bool caseless) {
  return caseless ? EqualsCaseless(left, right, size) : Equals(left, right, size);
}

bool Sequences::Equals(const char* left, int leftSize, const char* right, int rightSize,
                       bool caseless) {
  return caseless ? EqualsCaseless(left, leftSize, right, rightSize)
                  : Equals(left, leftSize, right, rightSize);
}

bool Sequences::EqualsCaseless(const char* left, const char* right) {
  return left == right || CompareCaseless(left, right) == 0;
}

bool Sequences::EqualsCaseless(const char* left, const char* right, int size) {
  return BoundedEquals<Caseless, false>(left, right, size);
}

bool Sequences::EqualsCaseless(const char* left, int leftSize, const char* right, int rightSize) {
  return SizedEquals<EqualsCaseless>(left, leftSize, right, rightSize);
}

bool Sequences::EqualsReverse(const char* left, const char* right) {
  if (left == right)
    return true;
  const int size = Length(left);
  return size == Length(right) && EqualsReverse(Text(left), Text(right), size);
}

bool Sequences::EqualsReverse(const char* left, const char* right, int size) {
  return BoundedEquals<Exact, true>(left, right, size);
}

bool Sequences::EqualsReverse(const char* left, int leftSize, const char* right, int rightSize) {
  return SizedEquals<EqualsReverse>(left, leftSize, right, rightSize);
}

bool Sequences::EqualsReverse(const char* left, int leftSize, const char* right, int rightSize,
                              bool caseless) {
  return caseless ? EqualsReverseCaseless(left, leftSize, right, rightSize)
                  : EqualsReverse(left, leftSize, right, rightSize);
}

bool Sequences::EqualsReverseCaseless(const char* left, const char* right) {
  return left == right || CompareReverseCaseless(left, right) == 0;
}

bool Sequences::EqualsReverseCaseless(const char* left, const char* right, int size) {
  return BoundedEquals<Caseless, true>(left, right, size);
}

bool Sequences::EqualsReverseCaseless(const char* left, int leftSize, const char* right,
                                      int rightSize) {
  return SizedEquals<EqualsReverseCaseless>(left, leftSize, right, rightSize);
}

int Sequences::Length(const char* text) {
  return text ? static_cast<int>(std::strlen(text)) : 0;
}

namespace {

constexpr uint32_t PowerOf33(int exponent) {
  uint32_t power = 1;
  for (int step = 0; step < exponent; ++step)
    power *= 33;
  return power;
}

// Eight steps of hash * 33 + byte, from byte[7] down to byte[0], give
// hash * 33^8 + the sum of byte[i] * 33^i, modulo 2^32. That sum is taken
// over the eight bytes of a little-endian word at once: adjacent bytes pair
// up in 16-bit lanes (byte[2j] + byte[2j + 1] * 33), adjacent pairs in
// 32-bit lanes (times 33^2), and the two halves meet (times 33^4); no lane
// overflows into the next. The bytes count as signed: each is taken as its
// value + 128 (the top bit flipped) and 128 times the powers is taken off.
uint32_t EightBytesSum(const char* data) {
  constexpr uint64_t bytes = 0x00FF00FF00FF00FFu, pairs = 0x0000FFFF0000FFFFu;
  constexpr uint32_t bias = 128 * (PowerOf33(0) + PowerOf33(1) + PowerOf33(2) + PowerOf33(3) +
                                   PowerOf33(4) + PowerOf33(5) + PowerOf33(6) + PowerOf33(7));
  const uint64_t word = Word(data) ^ 0x8080808080808080u;
  const uint64_t pair = (word & bytes) + ((word >> 8) & bytes) * PowerOf33(1);
  const uint64_t quad = (pair & pairs) + ((pair >> 16) & pairs) * PowerOf33(2);
  return static_cast<uint32_t>(quad) + static_cast<uint32_t>(quad >> 32) * PowerOf33(4) - bias;
}

template <typename Fold> int HashOf(const char* data, int size) {
  if (!data || size <= 0)
    return 0;
  uint32_t hash = 5381;
  int index = size;
  if constexpr (std::is_same_v<Fold, Exact> && std::endian::native == std::endian::little)
    for (; index >= 8; index -= 8)
      hash = hash * PowerOf33(8) + EightBytesSum(data + index - 8);
  for (; index > 0; --index)
    hash = hash * 33 + static_cast<uint32_t>(Fold::Value(data[index - 1]));
  return static_cast<int>(hash);
}

} // namespace

int Sequences::Hash(const char* data, int size) { return HashOf<Exact>(data, size); }

int Sequences::HashCaseless(const char* data, int size) { return HashOf<Caseless>(data, size); }

bool Sequences::IsUppercase(const char* data, int size) {
  return Every(data, size, [](char c) { return IsUppercase(c); });
}

bool Sequences::IsLowercase(const char* data, int size) {
  return Every(data, size, [](char c) { return IsLowercase(c); });
}

bool Sequences::IsProper(const char* data, int size) {
  return data && size > 0 && IsUppercase(data[0]) &&
         std::all_of(data + 1, data + size, [](char c) { return IsLowercase(c); });
}

bool Sequences::IsAlpha(const char* data, int size) {
  return Every(data, size, [](char c) { return IsLetter(c); });
}

bool Sequences::IsDecimal(const char* data, int size) { return Every(data, size, IsDigit); }

bool Sequences::IsAlphanumeric(const char* data, int size) {
  return Every(data, size, [](char c) { return Characters::IsAlphanumeric(c); });
}

bool Sequences::IsBinary(const char* data, int size) {
  return Every(data, size, [](char c) { return c == '0' || c == '1'; });
}

bool Sequences::IsOctal(const char* data, int size) {
  return Every(data, size, [](char c) { return IsOctal(c); });
}

bool Sequences::IsHex(const char* data, int size) {
  return Every(data, size, [](char c) { return Characters::IsHex(c); });
}

void Sequences::Lowercase(char* data, int size) {
  for (int index = 0; data && index < size; ++index)
    if (IsUppercase(data[index]))
      data[index] = static_cast<char>(data[index] | 0x20);
}

void Sequences::Uppercase(char* data, int size) {
  for (int index = 0; data && index < size; ++index)
    if (IsLowercase(data[index]))
      data[index] = static_cast<char>(data[index] & ~0x20);
}

void Sequences::Proper(char* data, int size) {
  for (int index = 0; data && index < size;) {
    if (!IsLetter(data[index])) {
      ++index;
      continue;
    }
    data[index] = static_cast<char>(data[index] & ~0x20);
    for (++index; index < size && IsLetter(data[index]); ++index)
      data[index] = static_cast<char>(data[index] | 0x20);
  }
}

namespace {

// What every integer parser does first: no text gives 0; a sign is taken
// off; `digits` reads the rest, up to the end, as an unsigned value that the
// sign then applies to.
template <typename Digits> int64_t SignedNumber(const char* data, int size, Digits digits) {
  if (!data || size <= 0)
    return 0;
  const char* end = data + size;
  const bool negative = Negative(data, end);
  return Signed(digits(data, end), negative);
}

} // namespace

int64_t Sequences::Binary(const char* data, int size) {
  return SignedNumber(data, size, [](const char* at, const char* end) {
    return Accumulate(at, end, 2);
  });
}

int64_t Sequences::Octal(const char* data, int size) {
  return SignedNumber(data, size, [](const char* at, const char* end) {
    if (HexPrefix(at, end))
      at += 2;
    else if (at < end && *at == '0')
      ++at;
    return Accumulate(at, end, 8);
  });
}

int64_t Sequences::Decimal(const char* data, int size) {
  return SignedNumber(data, size, [](const char* at, const char* end) {
    return Accumulate(at, end, 10);
  });
}

int64_t Sequences::Hex(const char* data, int size) {
  return SignedNumber(data, size, [](const char* at, const char* end) {
    if (HexPrefix(at, end))
      at += 2;
    else if (at < end && *at == '#')
      ++at;
    return Accumulate(at, end, 16);
  });
}

int64_t Sequences::Hex(const char* text) { return Hex(text, Length(text)); }

int64_t Sequences::Integer(int radix, const char* data, int size) {
  switch (radix) {
  case 0:
    return Integer(data, size);
  case 2:
    return Binary(data, size);
  case 8:
    return Octal(data, size);
  case 10:
    return Decimal(data, size);
  case 16:
    return Hex(data, size);
  default:
    return 0;
  }
}

int64_t Sequences::Integer(const char* data, int size) {
  // Past the detected prefix only digits are read: the radix parsers would
  // take a sign and a prefix of their own, reading "0x-1" as -1.
  return SignedNumber(data, size, [](const char* at, const char* end) -> uint64_t {
    if (at < end && *at >= '1' && *at <= '9')
      return Accumulate(at, end, 10);
    if (end - at >= 2 && at[0] == '0' && IsOctal(at[1]))
      return Accumulate(at + 1, end, 8);
    if (HexPrefix(at, end))
      return Accumulate(at + 2, end, 16);
    return 0;
  });
}

double Sequences::Real(const char* data, int size) {
  if (!data || size <= 0)
    return NaN();
  const char* end = data + size;
  const bool negative = Negative(data, end);
  const char* integer = data;
  const char* point = SkipDigits(integer, end);
  const char* fraction = point;
  const char* fractionEnd = point;
  if (point < end && *point == '.') {
    fraction = point + 1;
    fractionEnd = SkipDigits(fraction, end);
  }
  if (point == integer && fractionEnd == fraction)
    return NaN();

  // The exponent counts only with digits; without them the text ends before
  // its 'e'.
  const char* accepted = fractionEnd;
  const char* exponent = fractionEnd;
  const char* exponentEnd = fractionEnd;
  bool exponentNegative = false;
  if (fractionEnd < end && (*fractionEnd == 'e' || *fractionEnd == 'E')) {
    exponent = fractionEnd + 1;
    if (exponent < end && (*exponent == '+' || *exponent == '-'))
      exponentNegative = *exponent++ == '-';
    exponentEnd = SkipDigits(exponent, end);
    if (exponentEnd > exponent)
      accepted = exponentEnd;
    else
      exponent = exponentEnd = fractionEnd;
  }

  double value = 0;
  const auto result = std::from_chars(integer, accepted, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range)
    value = Magnitude(integer, point, fraction, fractionEnd, exponent, exponentEnd,
                      exponentNegative) > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  return negative ? -value : value;
}

double Sequences::NaN() { return std::numeric_limits<double>::quiet_NaN(); }

namespace {

// The first place, walking forwards, or the last, walking backwards, where
// the pattern occurs; the first and the last byte of a place are looked at
// before the whole.
template <typename Fold, bool Backwards>
const char* Find(const char* data, int size, const char* pattern, int patternSize) {
  if (!data || !pattern || patternSize <= 0 || size < patternSize)
    return nullptr;
  const int first = Fold::Value(pattern[0]);
  const int last = Fold::Value(pattern[patternSize - 1]);
  const int places = size - patternSize + 1;
  if constexpr (std::is_same_v<Fold, Exact> && !Backwards) {
    // The C library's character search finds the same first places faster.
    const char* end = data + places;
    for (const char* at = data;
         (at = static_cast<const char*>(std::memchr(at, pattern[0], static_cast<size_t>(end - at))));
         ++at)
      if (Fold::Value(at[patternSize - 1]) == last && Forward<Fold>(at, pattern, patternSize) == 0)
        return at;
    return nullptr;
  }
  for (int step = 0; step < places; ++step) {
    const int at = Backwards ? places - 1 - step : step;
    if (Fold::Value(data[at]) == first && Fold::Value(data[at + patternSize - 1]) == last &&
        Forward<Fold>(data + at, pattern, patternSize) == 0)
      return data + at;
  }
  return nullptr;
}

} // namespace

const char* Sequences::Search(const char* data, int size, const char* pattern, int patternSize) {
  return Find<Exact, false>(data, size, pattern, patternSize);
}

const char* Sequences::SearchCaseless(const char* data, int size, const char* pattern,
                                      int patternSize) {
  return Find<Caseless, false>(data, size, pattern, patternSize);
}

const char* Sequences::SearchReverse(const char* data, int size, const char* pattern,
                                     int patternSize) {
  return Find<Exact, true>(data, size, pattern, patternSize);
}

const char* Sequences::SearchReverseCaseless(const char* data, int size, const char* pattern,
                                             int patternSize) {
  return Find<Caseless, true>(data, size, pattern, patternSize);
}

const char* Sequences::Search(const char* data, int size, const char* pattern, int patternSize,
                              bool caseless) {
  return caseless ? SearchCaseless(data, size, pattern, patternSize)
                  : Search(data, size, pattern, patternSize);
}

const char* Sequences::SearchReverse(const char* data, int size, const char* pattern,
                                     int patternSize, bool caseless) {
  return caseless ? SearchReverseCaseless(data, size, pattern, patternSize)
                  : SearchReverse(data, size, pattern, patternSize);
}

const char* Sequences::Search(const char* text, const char* pattern) {
  if (!text || !pattern)
    return nullptr;
  return std::strstr(text, pattern);
}

const char* Sequences::SearchCaseless(const char* text, const char* pattern) {
  return SearchCaseless(text, Length(text), pattern, Length(pattern));
}

const char* Sequences::SearchReverse(const char* text, const char* pattern) {
  return SearchReverse(text, Length(text), pattern, Length(pattern));
}

const char* Sequences::SearchReverseCaseless(const char* text, const char* pattern) {
  return SearchReverseCaseless(text, Length(text), pattern, Length(pattern));
}

} // namespace Sorrel::System
