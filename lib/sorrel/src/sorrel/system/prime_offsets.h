#pragma once

// PrimeOffsets: how far below each power of two its ten largest primes lie.
//
//   PrimeOffsets[8][0]   // 5: 256 - 5 = 251 is the largest prime below 2^8
//   PrimeOffsets[8][1]   // 15: 241 is the next one down
//
// Row n, column i holds the k for which 2^n - k is the (i+1)-th largest prime
// below 2^n, for n = PRIME_OFFSETS_FIRST to PRIME_OFFSETS_ROWS - 1; each such
// row increases strictly. The rows below PRIME_OFFSETS_FIRST hold only 0.
// Every offset fits 32 bits (the largest is 1231, in row 99), although 2^n - k
// itself needs up to 100 bits.
//
// Constant data, laid out row-major: it is there before any code runs, and
// nothing runs to make or to destroy it.

#include <cstdint>

namespace Sorrel::System {

// Rows 0 to 100, one per exponent n.
constexpr int PRIME_OFFSETS_ROWS = 101;
// Ten primes per row, largest first.
constexpr int PRIME_OFFSETS_COLUMNS = 10;
// The first row that holds offsets.
constexpr int PRIME_OFFSETS_FIRST = 8;

extern const uint32_t PrimeOffsets[PRIME_OFFSETS_ROWS][PRIME_OFFSETS_COLUMNS];

} // namespace Sorrel::System
