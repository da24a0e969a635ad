/*
 * Times spans by subtracting two readings of the native counter, where a stored 0 stands for no
 * reading, so the two counts alone tell whether the timer is idle, running or stopped.
 */
#include "sorrel/system/timer.h"

#include "sorrel/platform/native/native_clock.h"

namespace Sorrel::System {

// The native counter counts nanoseconds (its frequency is 1e9), so its
// readings need no conversion.
static_assert(Platform::Native::NativeFrequency == 1000000000);

Timer::Timer() { Start(); }

void Timer::Start() {
  StopCount = 0;
  StartCount = Nanoseconds();
}

void Timer::Stop() { StopCount = Nanoseconds(); }

void Timer::Resume() {
  // The first start is kept, so the time spent stopped counts as elapsed once the timer runs on.
  if (IsStarted())
    StopCount = 0;
  else
    Start();
}

void Timer::Reset() {
  StartCount = 0;
  StopCount = 0;
}

int64_t Timer::ElapsedNanoseconds() const {
  if (!IsStarted())
    return 0;
  const int64_t end = IsStopped() ? StopCount : Nanoseconds();
  return end - StartCount;
}

int32_t Timer::Remaining(int32_t milliseconds) const {
  if (milliseconds < 0)
    return -1;
  const int64_t left = int64_t{milliseconds} * 1000000 - ElapsedNanoseconds();
  // With 5 ms allowed and 3,200,000 ns elapsed, 1,800,000 ns are left and the answer is 2, so a
  // wait of that length does not end early.
  return left > 0 ? static_cast<int32_t>((left + 999999) / 1000000) : 0;
}

int64_t Timer::Nanoseconds() { return Platform::Native::NativeCounter(); }

} // namespace Sorrel::System
