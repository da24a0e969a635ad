#pragma once

#include <cstdint>

namespace Sorrel::System {

// The high-resolution stopwatch over the monotonic clock.
class Timer {
public:
  // The clock now, in nanoseconds.
  static int64_t Nanoseconds();
};

} // namespace Sorrel::System
