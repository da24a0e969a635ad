#pragma once

// Clocks on POSIX. Nothing here knows Sorrel's types. Calendar time is in
// native_time.h.

#include <cstdint>

namespace Sorrel::Platform::Native {

// The monotonic clock in nanoseconds; it never goes back and does not follow
// changes of the wall clock.
int64_t NativeCounter();

// Counts of NativeCounter per second.
constexpr int64_t NativeFrequency = 1000000000;

// The wall clock: milliseconds since 1970-01-01 00:00 UTC.
int64_t NativeWallMilliseconds();

// A deadline is a NativeCounter reading; NativeForever never passes.
constexpr int64_t NativeForever = INT64_MAX;

// The deadline the given milliseconds from now, for the timed waits of the
// native layer; NativeForever for a negative count.
int64_t NativeDeadline(int32_t milliseconds);

} // namespace Sorrel::Platform::Native
