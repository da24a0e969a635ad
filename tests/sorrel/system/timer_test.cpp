#include "sorrel/system/timer.h"

#include <gtest/gtest.h>

using Sorrel::System::Timer;

TEST(Timer, NanosecondsNeverGoBack) {
  int64_t previous = Timer::Nanoseconds();
  EXPECT_GT(previous, 0);
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = Timer::Nanoseconds();
    ASSERT_GE(now, previous);
    previous = now;
  }
}
