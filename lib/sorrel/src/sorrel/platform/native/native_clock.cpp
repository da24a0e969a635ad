#include "sorrel/platform/native/native_clock.h"

namespace Sorrel::Platform::Native {

int64_t NativeCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * NativeFrequency + now.tv_nsec;
}

NativeWallTime NativeWallClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  NativeWallTime reading;
  reading.Seconds = now.tv_sec;
  reading.Milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
  tm local{};
  const time_t seconds = now.tv_sec;
  if (localtime_r(&seconds, &local)) {
    // tm_gmtoff is east of UTC and includes daylight saving; the reading
    // keeps the standard offset and the flag apart.
    const long standardEast = local.tm_gmtoff - (local.tm_isdst > 0 ? 3600 : 0);
    reading.TimezoneMinutes = static_cast<int16_t>(-standardEast / 60);
    reading.DaylightFlag = static_cast<int16_t>(local.tm_isdst > 0 ? 1 : 0);
  }
  return reading;
}

timespec NativeDeadline(int32_t milliseconds) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  if (milliseconds <= 0)
    return deadline;
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  return deadline;
}

} // namespace Sorrel::Platform::Native
