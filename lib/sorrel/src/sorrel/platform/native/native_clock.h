#pragma once

// Clocks on POSIX. Nothing here knows Sorrel's types.

#include <time.h>

#include <cstdint>

namespace Sorrel::Platform::Native {

// The monotonic clock in nanoseconds; it never goes back and does not follow
// changes of the wall clock.
int64_t NativeCounter();

// Counts of NativeCounter per second.
constexpr int64_t NativeFrequency = 1000000000;

// A wall-clock reading to the millisecond.
struct NativeWallTime {
  // Seconds since 1970-01-01 00:00 UTC.
  int64_t Seconds = 0;
  uint16_t Milliseconds = 0;
  // Minutes west of UTC of the local standard time (without daylight saving).
  int16_t TimezoneMinutes = 0;
  // Non-zero while daylight saving time is in effect.
  int16_t DaylightFlag = 0;
};

NativeWallTime NativeWallClock();

// The point on the monotonic clock that lies the given milliseconds (0 or
// more; a negative count counts as 0) ahead, for the timed waits of the native
// layer, whose conditions measure on that clock.
timespec NativeDeadline(int32_t milliseconds);

} // namespace Sorrel::Platform::Native
