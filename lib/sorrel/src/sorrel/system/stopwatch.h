#pragma once

#include "sorrel/platform/native/native_clock.h"

#include <cstdint>

namespace Sorrel::System {

// A millisecond stopwatch over the wall clock. It runs from construction (or
// Start) until Stop. Unlike Timer it follows changes of the wall clock.
class Stopwatch {
public:
  // Starts at once.
  Stopwatch();

  // Starts a fresh measurement from now.
  void Start();
  // Stops a started Stopwatch; does nothing to one that was not started.
  void Stop();
  // Makes a stopped Stopwatch run on from its start; starts one that was not
  // started.
  void Resume();
  // Neither started nor stopped: every reading is 0.
  void Clear();

  bool IsStarted() const { return StartTime.Seconds != 0; }
  bool IsStopped() const { return StopTime.Seconds != 0; }

  // From the start to the stop, or to now while running; 0 when not started.
  int32_t ElapsedMilliseconds() const;
  double ElapsedSeconds() const;

private:
  using Reading = Platform::Native::NativeWallTime;

  // The end of the measurement: the stop, or now while running.
  Reading End() const;

  // Readings whose seconds are 0 count as not taken.
  Reading StartTime;
  Reading StopTime;
};

} // namespace Sorrel::System
