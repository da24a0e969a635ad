#pragma once

// Clocks on POSIX. Nothing here knows Sorrel's types.

#include <cstdint>

namespace Sorrel::Platform::Native {

// The monotonic clock in nanoseconds; it never goes back and does not follow
// changes of the wall clock.
int64_t NativeCounter();

// Counts of NativeCounter per second.
constexpr int64_t NativeFrequency = 1000000000;

} // namespace Sorrel::Platform::Native
