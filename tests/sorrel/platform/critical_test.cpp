/*
 * Checks a recursive lock in three respects: when its underlying lock exists, how often its owner
 * must leave, and what other threads see. Enter and Leave have to balance on the owning thread,
 * and CriticalLock does this for a scope. Cases that stop the program run as death tests, in a
 * child process, so the locks of the parent keep their state.
 */
#include "sorrel/platform/critical.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::PlatformRefusal;

namespace {

// Looks at raw bytes, padding included; a size of 0 counts as all zero.
bool AllZero(const void* data, std::size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != 0)
      return false;
  return true;
}

} // namespace

// In storage that starts zero-filled, as static storage does, a Critical reads
// as all zero exactly while its lock does not exist.
TEST(Critical, StorageIsZeroExactlyWhileNotInitialised) {
  // The array is zeroed first because a constructor need not write padding, and stray bytes there
  // would spoil the comparison. It also outlives the object, so it can still be read after the
  // destructor.
  alignas(Critical) unsigned char storage[sizeof(Critical)] = {};
  Critical* critical = new (storage) Critical;
  EXPECT_TRUE(critical->IsInitialised());
  EXPECT_FALSE(AllZero(storage, sizeof(storage)));
  critical->Destroy();
  EXPECT_FALSE(critical->IsInitialised());
  EXPECT_TRUE(AllZero(storage, sizeof(storage)));
  critical->Initialise();
  EXPECT_TRUE(critical->IsInitialised());
  EXPECT_FALSE(AllZero(storage, sizeof(storage)));
  // An object made by placement new is not destroyed by its storage going out of scope, hence the
  // explicit call.
  critical->~Critical();
  EXPECT_TRUE(AllZero(storage, sizeof(storage)));
}

TEST(Critical, OwnerMayEnterAgainAndMustLeaveAsOften) {
  Critical critical;
  EXPECT_FALSE(critical.IsOwner());
  EXPECT_TRUE(critical.Enter());
  EXPECT_TRUE(critical.Enter());
  EXPECT_TRUE(critical.IsOwner());
  EXPECT_FALSE(critical.IsLocked()) << "the holder itself sees it unlocked";
  critical.Leave();
  EXPECT_TRUE(critical.IsOwner());
  critical.Leave();
  EXPECT_FALSE(critical.IsOwner());
}

// A lock that cannot be made recursive is not made at all: a plain one would
// deadlock its owner's second Enter.
TEST(Critical, ALockThatCannotBeRecursiveIsNeverUsed) {
  ErrorCapture capture;
  ConsoleCounts counts;
  // The constructor runs before the refusal and succeeds. The refused Initialise therefore also
  // has to leave the earlier lock gone, which IsInitialised shows below.
  Critical critical;
  {
    PlatformRefusal refusal(PlatformRefusal::REFUSE_RECURSION);
    EXPECT_FALSE(critical.Initialise());
  }
  EXPECT_EQ(counts.Errors(), 1);
  EXPECT_NE(capture.Text().find("Critical::Initialise - Error 22, Could not create critical section\n"),
            std::string::npos)
      << capture.Text();
  EXPECT_FALSE(critical.IsInitialised());
  EXPECT_FALSE(critical.Leave()) << "nothing to leave";
  EXPECT_DEATH(critical.Enter(), "was not created");
  EXPECT_TRUE(critical.Initialise());
  EXPECT_TRUE(critical.Enter());
  EXPECT_TRUE(critical.Enter());
  EXPECT_TRUE(critical.Leave());
  EXPECT_TRUE(critical.Leave());
}

TEST(Critical, DestroyingAHeldLockStops) {
  EXPECT_DEATH(
      {
        Critical critical;
        critical.Enter();
        critical.Destroy();
      },
      "pthread_mutex_destroy");
}

TEST(CriticalConcurrency, ALeaveFromAnotherThreadChangesNothing) {
  Critical critical;
  ASSERT_TRUE(critical.Enter());
  // Starts as the opposite of the expected answer, so that only the call on the other thread can
  // make it false. The join comes before the read.
  bool left = true;
  std::thread([&] { left = critical.Leave(); }).join();
  EXPECT_FALSE(left);
  EXPECT_TRUE(critical.IsOwner()) << "the owner still holds it";
  bool entered = true;
  std::thread([&] { entered = critical.TryEnter(); }).join();
  EXPECT_FALSE(entered) << "and so no other thread gets in";
  EXPECT_TRUE(critical.Leave());
  EXPECT_FALSE(critical.IsOwner());
  EXPECT_FALSE(critical.Leave()) << "left as often as entered";
}

TEST(CriticalConcurrency, AnotherThreadSeesTheLockHeld) {
  Critical critical;
  // Each starts opposite to what is expected, so a call that did not run would show.
  bool lockedSeen = false, tryEntered = true, ownerSeen = true;
  {
    CriticalLock hold(&critical);
    std::thread other([&] {
      lockedSeen = critical.IsLocked();
      tryEntered = critical.TryEnter();
      ownerSeen = critical.IsOwner();
    });
    other.join();
  }
  EXPECT_TRUE(lockedSeen);
  EXPECT_FALSE(tryEntered);
  EXPECT_FALSE(ownerSeen);
  EXPECT_FALSE(critical.IsLocked());
}

TEST(CriticalConcurrency, ExcludesOtherThreads) {
  Critical critical;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      // Taken anew in each round, so the threads compete throughout. The counter is a plain long:
      // without exclusion, increments would be lost and the sum fall short of 2 x 20000.
      CriticalLock hold(&critical);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
}
