/*
 * Reads the system clocks as single 64-bit counts and turns a relative wait into a fixed point on
 * the monotonic clock.
 */
#include "sorrel/platform/native/native_clock.h"

#include "sorrel/platform/native/native_failure.h"

#include <errno.h>
#include <time.h>

namespace Sorrel::Platform::Native {

namespace {

timespec Now(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0)
    NativeAbort("clock_gettime", errno);
  return now;
}

} // namespace

int64_t NativeCounter() {
  const timespec now = Now(CLOCK_MONOTONIC);
  // Seconds are widened before they are scaled: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(now.tv_sec) * NativeFrequency + now.tv_nsec;
}

int64_t NativeWallMilliseconds() {
  const timespec now = Now(CLOCK_REALTIME);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t NativeDeadline(int32_t milliseconds) {
  if (milliseconds < 0)
    return NativeForever;
  // Multiplied in 64 bits, since 3000 ms already make 3000000000 ns, more than an int32_t holds.
  return NativeCounter() + int64_t{milliseconds} * 1000000;
}

} // namespace Sorrel::Platform::Native
