#pragma once

// Random: the process-wide generator of 32-bit random values, a
// complementary-multiply-with-carry generator (multiplier 18782, 4096 words
// of state) seeded on its first call from the C library's rand and the
// high-resolution clock.
//
//   int value = Random::Next();
//
// Random::Generator is one such state; Random::Next steps the process-wide
// instance. Every step, and the seeding before the first, runs under the
// generator's own lock, so any number of threads may call Next at once:
// each call makes exactly one step of the sequence. Nothing reseeds a
// generator. The values are not fit for cryptography.

#include "sorrel/platform/critical.h"

#include <cstdint>

namespace Sorrel::System {

class Random {
public:
  // The next value of the process-wide generator, seeding it first on the
  // first call.
  static int Next();

  class Generator {
  public:
    static constexpr int Words = 4096;
    static constexpr uint32_t Multiplier = 18782;

    // Not yet seeded: the first Next seeds it. Constant, so a static
    // Generator is ready before any constructor runs.
    constexpr Generator() = default;
    // A given state, counted as seeded: the first `count` words (no more
    // than Words) from `words`, the others 0, the carry and the index of the
    // last word used (cut to 0..Words - 1).
    Generator(const uint32_t* words, int count, uint32_t carry, uint32_t index);

    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // Seeds the state when it is not yet seeded, then makes one step: the
    // index moves on by one (after the last word, to the first), and the
    // word there becomes the next value, returned as a signed 32-bit value.
    int Next();
    // Seeds the state now, as the first Next would (again when it was
    // seeded): the carry becomes 0, rand is seeded from the clock, each word
    // is a rand value mixed with clock bits, and the carry becomes the clock
    // reading modulo Multiplier.
    void Seed();

    // The state, for tests and diagnosis: the carry, the index of the last
    // word used, and the word at an index (taken modulo Words).
    uint32_t Carry() const;
    uint32_t Index() const;
    uint32_t Word(int index) const;

  private:
    // Seed and Step with the lock held.
    void Fill();
    int Step();

    mutable Critical Lock;
    uint32_t Q[Words] = {};
    uint32_t C = 0;
    // The word used by the last step; the first step uses Q[0].
    uint32_t I = Words - 1;
    bool Seeded = false;
  };
};

} // namespace Sorrel::System
