/*
 * Checks that Semaphore reports a failed creation on the error output, and that each release lets
 * exactly one waiter pass.
 */
#include "sorrel/platform/semaphore.h"

#include "support/console_capture.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using Sorrel::System::Semaphore;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using namespace std::chrono;

TEST(Semaphore, InvalidMaximumWritesTheErrorLine) {
  ErrorCapture capture;
  ConsoleCounts counts;
  Semaphore semaphore(0);
  EXPECT_EQ(counts.Errors(), 1);
  // Error 22 is EINVAL on Linux, the answer to a maximum of 0.
  EXPECT_NE(capture.Text().find("Semaphore::Semaphore - Error 22, Could not create semaphore\n"),
            std::string::npos);
  EXPECT_FALSE(semaphore.Wait()) << "an uncreated semaphore does not block";
}

TEST(SemaphoreConcurrency, EachReleaseLetsOneWaiterThrough) {
  // The count starts at 0, so all three threads block until a release; the maximum of 4 leaves
  // room for releases that nobody has taken yet.
  Semaphore semaphore(4);
  std::atomic<int> through{0};
  std::thread waiters[3];
  for (std::thread& waiter : waiters)
    waiter = std::thread([&] {
      semaphore.Wait();
      ++through;
    });
  semaphore.Release();
  semaphore.Release();
  EXPECT_TRUE(Eventually([&] { return through == 2; }));
  // That something does not happen can only be watched for a while: 50 ms in which the third
  // thread must stay blocked.
  EXPECT_FALSE(Eventually([&] { return through == 3; }, milliseconds(50)));
  semaphore.Release();
  EXPECT_TRUE(Eventually([&] { return through == 3; }));
  // Lets any waiter still blocked (a failure above) finish before the join.
  for (int i = 0; i < 3; ++i)
    semaphore.Release();
  for (std::thread& waiter : waiters)
    waiter.join();
}
