// Reads fuzzed bytes as number text, and prints numbers taken from them and
// reads those back.
//
// Besides the sanitizers' findings it stops when an integer parse (binary,
// octal, decimal, hexadecimal, or with its radix detected) answers other than
// the digits it accepts give, wrapped in 64 bits; when a real differs, bit
// for bit, from what the C library's strtod makes of the text the grammar
// accepts (not-a-number when that holds no digit); or when a printed integer,
// a real printed with 17 digits, or the digits Numbers::Text writes do not
// read back as the value they came from.

#include "sorrel/system/numbers.h"
#include "sorrel/system/sequences.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using Sorrel::System::Numbers;
using Sorrel::System::Sequences;

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) {
  if (IsDigit(c))
    return c - '0';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  return 99;
}

// The digits of the radix from `at` up to the first byte that is not one,
// wrapping in 64 bits.
uint64_t Digits(const std::string& text, size_t at, unsigned radix) {
  uint64_t value = 0;
  for (; at < text.size() && static_cast<unsigned>(DigitValue(text[at])) < radix; ++at)
    value = value * radix + static_cast<unsigned>(DigitValue(text[at]));
  return value;
}

// The grammar of the integer parsers, written out again: an optional sign,
// a prefix the radix skips, then its digits.
int64_t Integer(const std::string& text, unsigned radix) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+'))
    negative = text[at++] == '-';
  const bool hexPrefix =
      at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
  if (radix == 16)
    at += hexPrefix ? 2 : at < text.size() && text[at] == '#' ? 1 : 0;
  else if (radix == 8)
    at += hexPrefix ? 2 : at < text.size() && text[at] == '0' ? 1 : 0;
  const uint64_t value = Digits(text, at, radix);
  return static_cast<int64_t>(negative ? 0 - value : value);
}

// Radix detection after the sign: 1..9 decimal, 0 and an octal digit octal,
// "0x" hexadecimal, each followed by its digits alone; 0 for anything else.
int64_t Detected(const std::string& text) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+'))
    negative = text[at++] == '-';
  const bool prefixed = at + 1 < text.size() && text[at] == '0';
  uint64_t value = 0;
  if (at < text.size() && text[at] >= '1' && text[at] <= '9')
    value = Digits(text, at, 10);
  else if (prefixed && text[at + 1] >= '0' && text[at + 1] <= '7')
    value = Digits(text, at + 1, 8);
  else if (prefixed && (text[at + 1] == 'x' || text[at + 1] == 'X'))
    value = Digits(text, at + 2, 16);
  return static_cast<int64_t>(negative ? 0 - value : value);
}

// The real the grammar accepts: an optional sign, digits, optionally '.'
// and digits, and with a digit among those an exponent with digits.
double Real(const std::string& text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+'))
    ++at;
  size_t digits = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at)
    ++digits;
  if (at < text.size() && text[at] == '.')
    for (++at; at < text.size() && IsDigit(text[at]); ++at)
      ++digits;
  if (digits == 0)
    return std::nan("");
  size_t end = at;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+'))
      ++exponent;
    size_t last = exponent;
    while (last < text.size() && IsDigit(text[last]))
      ++last;
    if (last > exponent)
      end = last;
  }
  // Terminated, so that strtod stops where the grammar does.
  const std::string accepted = text.substr(0, end);
  return std::strtod(accepted.c_str(), nullptr);
}

bool SameBits(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ReadText(const std::string& text) {
  const char* data = text.data();
  const int size = static_cast<int>(text.size());
  Check(Sequences::Binary(data, size) == Integer(text, 2));
  Check(Sequences::Octal(data, size) == Integer(text, 8));
  Check(Sequences::Decimal(data, size) == Integer(text, 10));
  Check(Sequences::Hex(data, size) == Integer(text, 16));
  Check(Sequences::Integer(data, size) == Detected(text));
  Check(SameBits(Sequences::Real(data, size), Real(text)));
}

void PrintAndRead(int64_t integer, double real, int small, int radix) {
  char text[64];
  int written = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(integer));
  Check(Sequences::Decimal(text, written) == integer && Sequences::Integer(text, written) == integer);
  if (std::isfinite(real)) {
    written = std::snprintf(text, sizeof text, "%.17g", real);
    Check(SameBits(Sequences::Real(text, written), real));
  }
  // The free form writes every digit of a positive value; digits of radix 2,
  // 8 and 10 read back.
  written = Numbers::Text(small, radix, text, static_cast<int>(sizeof text), Numbers::TEXT_FREE);
  Check(written >= 0 && written <= static_cast<int>(sizeof text));
  if (small > 0 && (radix == 2 || radix == 8 || radix == 10))
    Check(Sequences::Integer(radix, text, written) == small);
  const Sorrel::System::String digits = Numbers::Text(small, radix);
  Check(digits.Size >= 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadText(std::string(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider input(data, size);
  PrintAndRead(input.ConsumeIntegral<int64_t>(), input.ConsumeFloatingPoint<double>(),
               input.ConsumeIntegral<int>(), input.ConsumeIntegralInRange<int>(-1, 40));
  return 0;
}
