#pragma once

#include <cstdint>

namespace Sorrel::System {

// The high-resolution stopwatch over the monotonic clock. It runs from
// construction (or Start) until Stop; its readings never change once it is
// stopped and are never negative.
class Timer {
public:
  // Starts at once.
  Timer();

  // Starts a fresh measurement from now (a stopped Timer runs again).
  void Start();
  void Stop();
  // Makes a stopped Timer run on from its first start; starts one that was
  // never started.
  void Resume();
  // Neither started nor stopped: every reading is 0.
  void Reset();

  bool IsStarted() const { return StartCount != 0; }
  bool IsStopped() const { return StopCount != 0; }

  // From the start to the stop, or to now while running; 0 when not started.
  int64_t ElapsedNanoseconds() const;
  double ElapsedMicroseconds() const { return ElapsedNanoseconds() / 1e3; }
  double ElapsedMilliseconds() const { return ElapsedNanoseconds() / 1e6; }
  double ElapsedSeconds() const { return ElapsedNanoseconds() / 1e9; }
  // What is left of a time-out of that many milliseconds counted from the
  // start, rounded up to whole milliseconds and never below 0; -1 (no limit)
  // stays -1.
  int32_t Remaining(int32_t milliseconds) const;

  // The clock now, from its own origin (an absolute reading, not an interval).
  static int64_t Nanoseconds();
  static double Microseconds() { return Nanoseconds() / 1e3; }
  static double Milliseconds() { return Nanoseconds() / 1e6; }
  static double Seconds() { return Nanoseconds() / 1e9; }

private:
  // Clock readings; 0 means not taken.
  int64_t StartCount = 0;
  int64_t StopCount = 0;
};

} // namespace Sorrel::System
