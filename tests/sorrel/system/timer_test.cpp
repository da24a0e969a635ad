/*
 * The tests check a nanosecond clock, the Timer and the coarser Stopwatch, using short sleeps as
 * spans of known least length. A sleep may overrun but not end early, so lower bounds come from
 * the sleep, and tight upper bounds from a second watch that encloses the same span. Exact
 * readings are compared only once a watch is stopped or reset, because a running one may move on
 * between two reads.
 */
#include "sorrel/system/timer.h"

#include "sorrel/system/stopwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Sorrel::System::Stopwatch;
using Sorrel::System::Timer;

TEST(Timer, NanosecondsNeverGoBack) {
  int64_t previous = Timer::Nanoseconds();
  EXPECT_GT(previous, 0);
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = Timer::Nanoseconds();
    // Equal readings pass, since two calls can fall within one tick of the clock.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(Timer, RunsFromConstructionAndFreezesWhenStopped) {
  Timer timer;
  EXPECT_TRUE(timer.IsStarted());
  EXPECT_FALSE(timer.IsStopped());
  const int64_t first = timer.ElapsedNanoseconds();
  EXPECT_GE(first, 0);
  EXPECT_GE(timer.ElapsedNanoseconds(), first);
  timer.Stop();
  EXPECT_TRUE(timer.IsStopped());
  const int64_t stopped = timer.ElapsedNanoseconds();
  EXPECT_EQ(timer.ElapsedNanoseconds(), stopped);
  EXPECT_DOUBLE_EQ(timer.ElapsedMilliseconds(), stopped / 1e6);
  EXPECT_DOUBLE_EQ(timer.ElapsedMicroseconds(), stopped / 1e3);
  EXPECT_DOUBLE_EQ(timer.ElapsedSeconds(), stopped / 1e9);
}

TEST(Timer, StartAfterStopMeasuresAfresh) {
  Timer timer;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  timer.Stop();
  // This Timer starts just before the restart and is read after it, so its span encloses the new
  // one. Had Start kept the old beginning, the reading would also hold the 20 ms slept above.
  Timer since;
  timer.Start();
  EXPECT_FALSE(timer.IsStopped());
  const int64_t reading = timer.ElapsedNanoseconds();
  EXPECT_GE(reading, 0) << "never negative";
  EXPECT_LE(reading, since.ElapsedNanoseconds()) << "measured from the new start";
}

TEST(Timer, ResumeRunsOnFromTheFirstStart) {
  Timer timer;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  timer.Stop();
  const int64_t stopped = timer.ElapsedNanoseconds();
  timer.Resume();
  EXPECT_FALSE(timer.IsStopped());
  EXPECT_GE(timer.ElapsedNanoseconds(), stopped);

  timer.Reset();
  EXPECT_FALSE(timer.IsStarted());
  EXPECT_EQ(timer.ElapsedNanoseconds(), 0);
  EXPECT_EQ(timer.ElapsedSeconds(), 0.0);
  timer.Resume();
  EXPECT_TRUE(timer.IsStarted()) << "a Timer never started is started";
}

TEST(Timer, RemainingCountsATimeOutDownFromTheStart) {
  Timer timer;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  timer.Stop();
  const int64_t elapsed = timer.ElapsedNanoseconds();
  EXPECT_EQ(timer.Remaining(-1), -1);
  EXPECT_EQ(timer.Remaining(0), 0);
  EXPECT_EQ(timer.Remaining(5), 0);
  // The rest is rounded up to whole milliseconds: with 5,200,000 ns elapsed, 994.8 ms remain and
  // 995 is expected. Rounding down would let a wait end before its time-out.
  EXPECT_EQ(timer.Remaining(1000), (1000 * 1000000 - elapsed + 999999) / 1000000);
  // The product does not fit in 32 bits, hence the cast before multiplying.
  EXPECT_EQ(timer.Remaining(INT32_MAX), (int64_t{INT32_MAX} * 1000000 - elapsed + 999999) / 1000000);
}

TEST(Timer, AgreesWithTheWallClock) {
  // Two Stopwatches enclose the Timer: the outer one starts before it and
  // stops after it, the inner one starts after it and stops before it. When
  // the two differ by little, the Timer is pinned to the wall clock that
  // closely; a measurement that the scheduler stretched is taken again.
  for (int attempt = 0;; ++attempt) {
    Stopwatch outer;
    Timer timer;
    Stopwatch inner;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    inner.Stop();
    timer.Stop();
    outer.Stop();
    const double measured = timer.ElapsedMilliseconds();
    ASSERT_GE(measured, 100.0);
    // Each wall reading is whole milliseconds: one more either way.
    ASSERT_GE(outer.ElapsedMilliseconds() + 1, measured);
    ASSERT_LE(inner.ElapsedMilliseconds() - 1, measured);
    if (outer.ElapsedMilliseconds() - inner.ElapsedMilliseconds() <= 3) {
      // The checks above put the Timer between inner - 1 and outer + 1. With outer 103 and inner
      // 100 that is 99 to 104, at most 4 from outer, so 5.0 leaves room.
      EXPECT_NEAR(outer.ElapsedMilliseconds(), measured, 5.0);
      break;
    }
    // The loop has no other bound: the 21st stretched measurement fails the test.
    ASSERT_LT(attempt, 20) << "never measured without a delay of the scheduler";
  }
}

TEST(Stopwatch, ReadsTheSameSpanInMillisecondsAndSeconds) {
  Stopwatch watch;
  EXPECT_TRUE(watch.IsStarted());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  watch.Stop();
  EXPECT_TRUE(watch.IsStopped());
  const int32_t milliseconds = watch.ElapsedMilliseconds();
  EXPECT_GE(milliseconds, 29);
  EXPECT_LT(milliseconds, 1000);
  // Whole seconds and the millisecond part are added as reals, so the two
  // readings agree only to rounding.
  EXPECT_NEAR(watch.ElapsedSeconds(), milliseconds / 1000.0, 1e-9);
  EXPECT_EQ(watch.ElapsedMilliseconds(), milliseconds) << "frozen once stopped";

  watch.Resume();
  EXPECT_FALSE(watch.IsStopped());
  EXPECT_GE(watch.ElapsedMilliseconds(), milliseconds) << "runs on from the start";

  watch.Clear();
  EXPECT_FALSE(watch.IsStarted());
  watch.Stop();
  // With the start cleared there is no span to end, so Stop must leave the watch unstopped.
  EXPECT_FALSE(watch.IsStopped()) << "Stop needs a start";
  EXPECT_EQ(watch.ElapsedMilliseconds(), 0);
  EXPECT_EQ(watch.ElapsedSeconds(), 0.0);
  watch.Resume();
  EXPECT_TRUE(watch.IsStarted());
}
