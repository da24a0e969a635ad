/*
 * Checks the counting semaphore and the pulse event, whose wakes reach only threads already
 * queued. The event tests look into its list of waiters from First along Next, holding Monitor
 * while they read. Eventually lets them wait until a thread is really queued before they wake it,
 * since an earlier pulse would be lost.
 */
#include "sorrel/platform/native/native_sync.h"

#include "support/waiting.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace Sorrel::Platform::Native;
using Sorrel::Test::Eventually;
using Sorrel::Test::Flag;
using namespace std::chrono;

// A maximum must be at least 1 and the initial count between 0 and it, so 3/3 passes and 3/2 does
// not. Destroy is also called after a failed Create.
TEST(NativeSemaphore, CreationChecksItsCounts) {
  struct Case {
    int32_t initial, maximum;
    int error;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{3, 3, 0}, Case{0, 0, EINVAL}, Case{-1, 2, EINVAL},
                        Case{3, 2, EINVAL}}) {
    NativeSemaphore semaphore;
    EXPECT_EQ(semaphore.Create(c.initial, c.maximum), c.error) << c.initial << "/" << c.maximum;
    semaphore.Destroy();
  }
}

TEST(NativeSemaphore, CountStaysWithinItsMaximum) {
  NativeSemaphore semaphore;
  ASSERT_EQ(semaphore.Create(1, 2), 0);
  // The count is 1 of 2. A refused post adds nothing, not even the part that would fit, so Post(1)
  // then brings it to 2 and exactly two waits succeed.
  EXPECT_FALSE(semaphore.Post(2)) << "1 + 2 passes the maximum";
  EXPECT_FALSE(semaphore.Post(0));
  EXPECT_TRUE(semaphore.Post(1));
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_FALSE(semaphore.Wait(0));
  const auto start = steady_clock::now();
  EXPECT_FALSE(semaphore.Wait(30));
  EXPECT_GE(steady_clock::now() - start, milliseconds(30));
  semaphore.Destroy();
}

TEST(NativePulseEvent, WakeWithNobodyWaitingIsLost) {
  NativePulseEvent event;
  ASSERT_EQ(event.Create(), 0);
  event.Wake();
  event.WakeAll();
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(20));
  event.Destroy();
}

TEST(NativePulseEventConcurrency, AWaiterThatTimedOutLeavesTheQueue) {
  NativePulseEvent event;
  ASSERT_EQ(event.Create(), 0);
  // Had this wait left its entry behind, First and Last would differ below and the pulse would be
  // spent on a thread no longer waiting.
  EXPECT_FALSE(event.Wait(20));
  Flag released;
  std::thread later([&] {
    if (event.Wait(10000))
      released.Raise();
  });
  EXPECT_TRUE(Eventually([&] {
    event.Monitor.Lock();
    const bool alone = event.First && event.First == event.Last;
    event.Monitor.Unlock();
    return alone;
  })) << "only the later waiter is queued";
  event.Wake();
  EXPECT_TRUE(released.Wait(seconds(10))) << "the pulse went to the later waiter";
  later.join();
  event.Destroy();
}

TEST(NativePulseEventConcurrency, WakesReleaseWaitersInTheOrderTheyCame) {
  NativePulseEvent event;
  ASSERT_EQ(event.Create(), 0);
  std::vector<int> released;
  std::mutex guard;
  std::vector<std::thread> waiters;
  // Counts the waiters under the event's own lock, as other threads link and unlink them.
  auto queued = [&] {
    event.Monitor.Lock();
    int count = 0;
    for (auto* waiter = event.First; waiter; waiter = waiter->Next)
      ++count;
    event.Monitor.Unlock();
    return count;
  };
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      if (event.Wait(10000)) {
        std::lock_guard<std::mutex> hold(guard);
        released.push_back(i);
      }
    });
    // The next waiter comes only once this one is queued.
    EXPECT_TRUE(Eventually([&] { return queued() == i + 1; }));
  }
  auto count = [&] {
    std::lock_guard<std::mutex> hold(guard);
    return released.size();
  };
  event.Wake();
  // Read without Eventually: Wake itself takes the waiter off the queue, before that thread has
  // run on.
  EXPECT_EQ(queued(), 2) << "one pulse, one waiter";
  // The released thread must record its number before the next wake, or two threads could race for
  // `guard` and blur the order.
  EXPECT_TRUE(Eventually([&] { return count() == 1; }));
  event.Wake();
  EXPECT_EQ(queued(), 1);
  EXPECT_TRUE(Eventually([&] { return count() == 2; }));
  // One waiter is left, so waking all of them still gives a definite order.
  event.WakeAll();
  EXPECT_EQ(queued(), 0);
  for (std::thread& waiter : waiters)
    waiter.join();
  EXPECT_EQ(released, (std::vector<int>{0, 1, 2}));
  event.Destroy();
}
