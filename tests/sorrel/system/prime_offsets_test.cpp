#include "sorrel/system/prime_offsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Sorrel::System;

namespace {

using U128 = unsigned __int128;

// Every number tested here is below 2^100. MulMod takes its second factor
// in 27-bit pieces, so that r * 2^27 and a * piece each stay below 2^127 and
// their sum below 2^128.
constexpr int NUMBER_BITS = 100;
constexpr int PIECE_BITS = 27;

// a * b mod m, for a, b < m < 2^100.
U128 MulMod(U128 a, U128 b, U128 m) {
  const U128 mask = (U128{1} << PIECE_BITS) - 1;
  U128 r = 0;
  for (int shift = (NUMBER_BITS - 1) / PIECE_BITS * PIECE_BITS; shift >= 0; shift -= PIECE_BITS)
    r = ((r << PIECE_BITS) + a * ((b >> shift) & mask)) % m;
  return r;
}

U128 PowMod(U128 base, U128 exponent, U128 m) {
  U128 result = 1;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1)
      result = MulMod(result, base, m);
    base = MulMod(base, base, m);
  }
  return result;
}

// Miller-Rabin over the primes up to 41, for n above 41. A "false" is a proof
// (a witness was found); a "true" is exact below 3.3 x 10^24 (about 2^81),
// and above that needs a composite that is a strong pseudoprime to all
// thirteen bases at once.
bool IsPrime(U128 n) {
  if (n % 2 == 0)
    return false;
  U128 d = n - 1;
  int twos = 0;
  for (; d % 2 == 0; d /= 2)
    ++twos;
  for (unsigned base : {2u, 3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u, 31u, 37u, 41u}) {
    U128 x = PowMod(base, d, n);
    bool passes = x == 1 || x == n - 1;
    for (int square = 1; square < twos && !passes; ++square) {
      x = MulMod(x, x, n);
      passes = x == n - 1;
    }
    if (!passes)
      return false;
  }
  return true;
}

std::vector<uint32_t> OffsetRow(int n) {
  return std::vector<uint32_t>(PrimeOffsets[n], PrimeOffsets[n] + PRIME_OFFSETS_COLUMNS);
}

} // namespace

TEST(PrimeOffsets, SampleRows) {
  const struct {
    int N;
    std::vector<uint32_t> Offsets;
  } cases[] = {
      {8, {5, 15, 17, 23, 27, 29, 33, 45, 57, 59}},
      {9, {3, 9, 13, 21, 25, 33, 45, 49, 51, 55}},
      {16, {15, 17, 39, 57, 87, 89, 99, 113, 117, 123}},
      {31, {1, 19, 61, 69, 85, 99, 105, 151, 159, 171}},
      {32, {5, 17, 65, 99, 107, 135, 153, 185, 209, 267}},
      {64, {59, 83, 95, 179, 189, 257, 279, 323, 353, 363}},
      {100, {15, 99, 153, 183, 267, 285, 357, 479, 603, 833}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OffsetRow(c.N), c.Offsets) << "row " << c.N;
}

TEST(PrimeOffsets, RowsBelowTheFirstHoldOnlyZero) {
  for (int n = 0; n < PRIME_OFFSETS_FIRST; ++n)
    EXPECT_EQ(OffsetRow(n), std::vector<uint32_t>(PRIME_OFFSETS_COLUMNS, 0)) << "row " << n;
}

// Walks down from each power of two, so a row that skips a prime, holds a
// composite or is out of order all fail.
TEST(PrimeOffsets, EachRowIsTheTenLargestPrimesBelowItsPowerOfTwo) {
  for (int n = PRIME_OFFSETS_FIRST; n < PRIME_OFFSETS_ROWS; ++n) {
    const U128 power = U128{1} << n;
    std::vector<uint32_t> offsets;
    for (uint32_t k = 1; offsets.size() < static_cast<size_t>(PRIME_OFFSETS_COLUMNS); ++k)
      if (IsPrime(power - k))
        offsets.push_back(k);
    EXPECT_EQ(OffsetRow(n), offsets) << "row " << n;
  }
}
