/*
 * Checks a recursive mutex with timed waits, its closing and re-creation, and the scope lock built
 * on it. Wait and TryWait answer whether the mutex was acquired, and each success needs its own
 * Release by the same thread. The fixture parks the mutex on a second thread, with one flag to
 * report that it is held and another to let it go.
 */
#include "sorrel/platform/mutex.h"

#include "sorrel/system/console.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Sorrel::System::Mutex;
using Sorrel::System::MutexLock;
using Sorrel::System::PrintError;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Flag;
using Sorrel::Test::PlatformRefusal;
using namespace std::chrono;

TEST(Mutex, HolderMayWaitAgainAndMustReleaseAsOften) {
  Mutex mutex;
  EXPECT_FALSE(mutex.Release()) << "not held";
  EXPECT_TRUE(mutex.Wait(-1));
  EXPECT_TRUE(mutex.TryWait());
  EXPECT_FALSE(mutex.IsLocked(0)) << "the holder itself sees it free";
  EXPECT_TRUE(mutex.Release());
  EXPECT_TRUE(mutex.Release());
  // Two acquisitions allow two releases; the third finds nothing held.
  EXPECT_FALSE(mutex.Release());
}

TEST(Mutex, ClosedMutexIsNeverAcquired) {
  Mutex mutex;
  mutex.Close();
  EXPECT_FALSE(mutex.Wait(0));
  EXPECT_FALSE(mutex.Release());
  mutex.Create();
  EXPECT_TRUE(mutex.Wait(0));
  mutex.Release();
}

TEST(Mutex, FailedCreationWritesTheErrorLine) {
  ErrorCapture capture;
  ConsoleCounts counts;
  // It is made whole first and then created again under the refusal. The failure leaves it
  // unusable rather than falling back on the earlier one.
  Mutex mutex;
  {
    PlatformRefusal refusal(PlatformRefusal::REFUSE_MUTEXES);
    mutex.Create();
  }
  EXPECT_EQ(counts.Errors(), 1);
  EXPECT_NE(capture.Text().find("Mutex::Create - Error 12, Could not create mutex\n"),
            std::string::npos)
      << capture.Text();
  EXPECT_FALSE(mutex.Wait(0));
  EXPECT_FALSE(mutex.Release());
}

// Running the scope unguarded would let every thread into it at once; the
// lock stops the program instead.
TEST(Mutex, ALockOnAMutexThatCouldNotBeCreatedStops) {
  // If the scope were entered, the statement would end normally and the death test would fail.
  EXPECT_DEATH(
      {
        Mutex mutex;
        {
          PlatformRefusal refusal(PlatformRefusal::REFUSE_MUTEXES);
          mutex.Create();
        }
        MutexLock hold(&mutex);
        PrintError("inside the scope\n");
      },
      "MutexLock::MutexLock - The mutex cannot be held; stopping");
  EXPECT_DEATH(
      {
        Mutex mutex;
        mutex.Close();
        MutexLock hold(&mutex);
      },
      "MutexLock::MutexLock - The mutex cannot be held; stopping");
  // A null mutex is accepted: the scope runs without a lock and nothing stops.
  MutexLock none(nullptr);
}

class MutexConcurrency : public testing::Test {
protected:
  // Holds the mutex on another thread until `Let` is raised.
  void HoldElsewhere() {
    holder = std::thread([this] {
      MutexLock hold(&mutex);
      // Raised only once the mutex is taken, so a successful HoldElsewhere returns with it held by
      // the other thread.
      held.Raise();
      // The time limit lets the thread end even if the flag is never raised.
      let.Wait(seconds(10));
    });
    ASSERT_TRUE(held.Wait(seconds(10)));
  }
  void TearDown() override {
    // Has to come before the join, which would otherwise last until the holder's own wait runs
    // out. A test that never called HoldElsewhere has no thread to join.
    let.Raise();
    if (holder.joinable())
      holder.join();
  }

  Mutex mutex;
  Flag held, let;
  std::thread holder;
};

TEST_F(MutexConcurrency, WaitHonoursItsTimeWhileAnotherThreadHolds) {
  HoldElsewhere();
  auto start = steady_clock::now();
  EXPECT_FALSE(mutex.Wait(0));
  EXPECT_FALSE(mutex.TryWait());
  // The holder keeps the mutex for seconds; the bound leaves room for a
  // loaded machine.
  EXPECT_LT(steady_clock::now() - start, milliseconds(1000)) << "a try does not wait";
  // The clock starts again so that the lower bound measures the 60 ms wait alone.
  start = steady_clock::now();
  EXPECT_FALSE(mutex.Wait(60));
  const auto waited = steady_clock::now() - start;
  EXPECT_GE(waited, milliseconds(60));
  EXPECT_LT(waited, milliseconds(1000));
  EXPECT_TRUE(mutex.IsLocked(0));
  EXPECT_FALSE(mutex.Release()) << "only the holder releases";
}

TEST_F(MutexConcurrency, WaiterAcquiresWhenTheHolderReleases) {
  HoldElsewhere();
  let.Raise();
  // The holder may or may not have let go yet; the wait succeeds either way.
  EXPECT_TRUE(mutex.Wait(10000));
  EXPECT_TRUE(mutex.Release());
}
