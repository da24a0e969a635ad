/*
 * Checks a lock that is held at most once, even by its owner: a second TryAcquire answers false
 * instead of nesting, and one Release frees it. Attempts from elsewhere run on a temporary thread
 * that is joined at once, which fixes their order.
 */
#include "sorrel/platform/exclusive_lock.h"

#include <gtest/gtest.h>

#include <thread>

using Sorrel::System::ExclusiveLock;

TEST(ExclusiveLock, OnlyOneAcquisitionEvenForTheOwner) {
  ExclusiveLock lock;
  EXPECT_TRUE(lock.TryAcquire());
  EXPECT_TRUE(lock.IsOwner());
  EXPECT_FALSE(lock.TryAcquire());
  EXPECT_TRUE(lock.Release());
  EXPECT_FALSE(lock.IsOwner());
  EXPECT_TRUE(lock.TryAcquire()) << "free again after one release";
  lock.Release();
}

TEST(ExclusiveLockConcurrency, OtherThreadsCanNeitherAcquireNorRelease) {
  ExclusiveLock lock;
  ASSERT_TRUE(lock.TryAcquire());
  bool acquired = true, released = false, owner = true;
  std::thread([&] {
    acquired = lock.TryAcquire();
    released = lock.Release();
    owner = lock.IsOwner();
  }).join();
  EXPECT_FALSE(acquired);
  // Release answers true even to a thread that does not own the lock, so its answer does not prove
  // that the lock became free.
  EXPECT_TRUE(released) << "the release itself went through";
  EXPECT_FALSE(owner);
  EXPECT_TRUE(lock.IsOwner()) << "but the owner kept the lock";
  lock.Release();
  std::thread([&] {
    acquired = lock.TryAcquire();
    lock.Release();
  }).join();
  EXPECT_TRUE(acquired);
}
