/*
 * Checks an ownership marker that records which thread claimed it but never makes another thread
 * wait.
 */
#include "sorrel/platform/owner_lock.h"

#include <gtest/gtest.h>

#include <thread>

using Sorrel::System::OwnerLock;

TEST(OwnerLock, ClaimsForTheCallingThread) {
  OwnerLock lock;
  EXPECT_FALSE(lock.IsOwned());
  EXPECT_TRUE(lock.Acquire());
  EXPECT_TRUE(lock.IsOwned());
  EXPECT_TRUE(lock.IsOwner());
  EXPECT_TRUE(lock.Acquire()) << "a second claim by the owner changes nothing";
  EXPECT_TRUE(lock.Release());
  EXPECT_FALSE(lock.IsOwned());
  EXPECT_FALSE(lock.IsOwner());
}

TEST(OwnerLockConcurrency, AnotherThreadsClaimStaysUntilAnyThreadReleases) {
  OwnerLock lock;
  // The claiming thread has ended, yet its claim stays. Acquire answers true even so, which means
  // only IsOwner tells whether the caller holds the claim.
  std::thread([&] { lock.Acquire(); }).join();
  EXPECT_TRUE(lock.Acquire()) << "Acquire does not wait for the other claim";
  EXPECT_TRUE(lock.IsOwned());
  EXPECT_FALSE(lock.IsOwner());
  lock.Release();
  EXPECT_FALSE(lock.IsOwned());
  lock.Acquire();
  EXPECT_TRUE(lock.IsOwner());
}
