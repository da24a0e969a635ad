#pragma once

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

  bool IsStarted() const { return StartTime != 0; }
  bool IsStopped() const { return StopTime != 0; }

  // From the start to the stop, or to now while running; 0 when not started.
  // The milliseconds count in 32 bits, wrapping after some 24 days.
  int32_t ElapsedMilliseconds() const;
  double ElapsedSeconds() const;

private:
  // The end of the measurement: the stop, or now while running.
  int64_t End() const;

  // Wall-clock readings in milliseconds since 1970-01-01 00:00 UTC; 0 counts
  // as not taken.
  int64_t StartTime = 0;
  int64_t StopTime = 0;
};

} // namespace Sorrel::System
