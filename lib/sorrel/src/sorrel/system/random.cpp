/*
 * Next, Seed and the state readers take the generator's lock before touching the words, carry and
 * index; Fill and Step take none and rely on their caller holding it. Next fills an unseeded state
 * before its first step, while a state built from given words goes straight to stepping.
 */
#include "sorrel/system/random.h"

#include "sorrel/system/timer.h"

#include <cstdlib>

namespace Sorrel::System {

namespace {

// The process-wide generator, never destroyed, so that calls from the
// destructors of other static objects still find it.
union Immortal {
  Random::Generator Generator;
  constexpr Immortal() : Generator() {}
  ~Immortal() {}
};

constinit Immortal Process;

uint64_t Clock() { return static_cast<uint64_t>(Timer::Nanoseconds()); }

} // namespace

int Random::Next() { return Process.Generator.Next(); }

Random::Generator::Generator(const uint32_t* words, int count, uint32_t carry, uint32_t index)
    : C(carry), I(index & (Words - 1)), Seeded(true) {
  for (int k = 0; k < count && k < Words; ++k)
    Q[k] = words[k];
}

int Random::Generator::Next() {
  CriticalLock hold(&Lock);
  if (!Seeded)
    Fill();
  return Step();
}

void Random::Generator::Seed() {
  CriticalLock hold(&Lock);
  Fill();
}

uint32_t Random::Generator::Carry() const {
  CriticalLock hold(&Lock);
  return C;
}

uint32_t Random::Generator::Index() const {
  CriticalLock hold(&Lock);
  return I;
}

uint32_t Random::Generator::Word(int index) const {
  CriticalLock hold(&Lock);
  return Q[static_cast<uint32_t>(index) & (Words - 1)];
}

void Random::Generator::Fill() {
  C = 0;
  auto t = static_cast<uint32_t>(Clock());
  std::srand(t ^ (t >> 16));
  for (uint32_t k = 0; k < Words; ++k) {
    const int r = std::rand();
    // The mask keeps the shift within 0 to 31, as shifting a 32-bit value further is undefined.
    Q[k] = static_cast<uint32_t>(r) ^ (t >> (r & 31));
    if (((k ^ t) & 15) == 0)
      t = static_cast<uint32_t>(Clock());
  }
  C = static_cast<uint32_t>(Clock() % Multiplier);
  Seeded = true;
}

int Random::Generator::Step() {
  I = (I + 1) & (Words - 1);
  const uint64_t t = uint64_t{Multiplier} * Q[I] + C;
  C = static_cast<uint32_t>(t >> 32);
  uint64_t x = (t & 0xFFFFFFFFu) + C;
  // Folds x back to at most 0xFFFFFFFE, so the subtraction below cannot wrap. A low half of
  // 0xFFFFFFFF with carry 1 gives x = 0x100000000; the carry becomes 2, x becomes 1 and the stored
  // word is 0xFFFFFFFD.
  if (x > 0xFFFFFFFEu) {
    ++C;
    x -= 0xFFFFFFFFu;
  }
  Q[I] = static_cast<uint32_t>(0xFFFFFFFEu - x);
  return static_cast<int>(Q[I]);
}

} // namespace Sorrel::System
