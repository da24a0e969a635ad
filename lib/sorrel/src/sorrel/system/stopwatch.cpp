/*
 * Two wall-clock readings are the whole state: a start alone means running, both mean stopped,
 * neither means cleared. Elapsed time is worked out only when asked for, so nothing ticks in
 * between.
 */
#include "sorrel/system/stopwatch.h"

#include "sorrel/platform/native/native_clock.h"

namespace Sorrel::System {

using Platform::Native::NativeWallMilliseconds;

Stopwatch::Stopwatch() { Start(); }

void Stopwatch::Start() {
  StopTime = 0;
  StartTime = NativeWallMilliseconds();
}

void Stopwatch::Stop() {
  if (IsStarted())
    StopTime = NativeWallMilliseconds();
}

void Stopwatch::Resume() {
  if (IsStarted())
    StopTime = 0;
  else
    Start();
}

void Stopwatch::Clear() {
  StartTime = 0;
  StopTime = 0;
}

int64_t Stopwatch::End() const { return IsStopped() ? StopTime : NativeWallMilliseconds(); }

int32_t Stopwatch::ElapsedMilliseconds() const {
  if (!IsStarted())
    return 0;
  // The subtraction is done in 64 bits and then cut to 32, so 2147483648 ms reads as -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(End() - StartTime));
}

double Stopwatch::ElapsedSeconds() const {
  if (!IsStarted())
    return 0;
  return static_cast<double>(End() - StartTime) / 1000.0;
}

} // namespace Sorrel::System
