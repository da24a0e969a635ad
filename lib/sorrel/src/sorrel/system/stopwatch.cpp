#include "sorrel/system/stopwatch.h"

namespace Sorrel::System {

using Platform::Native::NativeWallClock;

Stopwatch::Stopwatch() { Start(); }

void Stopwatch::Start() {
  StopTime = Reading();
  StartTime = NativeWallClock();
}

void Stopwatch::Stop() {
  if (IsStarted())
    StopTime = NativeWallClock();
}

void Stopwatch::Resume() {
  if (IsStarted())
    StopTime = Reading();
  else
    Start();
}

void Stopwatch::Clear() {
  StartTime = Reading();
  StopTime = Reading();
}

Stopwatch::Reading Stopwatch::End() const { return IsStopped() ? StopTime : NativeWallClock(); }

int32_t Stopwatch::ElapsedMilliseconds() const {
  if (!IsStarted())
    return 0;
  const Reading end = End();
  // The seconds count only in their low 32 bits once in milliseconds.
  const uint32_t seconds = static_cast<uint32_t>(end.Seconds - StartTime.Seconds);
  return static_cast<int32_t>(seconds * 1000u + end.Milliseconds - StartTime.Milliseconds);
}

double Stopwatch::ElapsedSeconds() const {
  if (!IsStarted())
    return 0;
  const Reading end = End();
  return static_cast<double>(end.Seconds - StartTime.Seconds) +
         (end.Milliseconds - StartTime.Milliseconds) / 1000.0;
}

} // namespace Sorrel::System
