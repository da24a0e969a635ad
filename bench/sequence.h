#pragma once

// A fixed pseudo-random sequence, so that every run of a benchmark measures
// the same input.

#include <cstdint>
#include <span>
#include <utility>

namespace Bench {

class Sequence {
public:
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(State >> 33);
  }
  uint32_t Below(uint32_t bound) { return Next() % bound; }
  // Puts the items in an order drawn from the sequence.
  template <typename T, size_t Extent> void Shuffle(std::span<T, Extent> items) {
    for (size_t index = items.size(); index > 1; --index)
      std::swap(items[index - 1], items[Below(static_cast<uint32_t>(index))]);
  }

private:
  uint64_t State = 0x2545F4914F6CDD1Dull;
};

} // namespace Bench
