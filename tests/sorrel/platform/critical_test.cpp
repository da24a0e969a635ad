#include "sorrel/platform/critical.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

using namespace Sorrel::System;

namespace {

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

TEST(CriticalConcurrency, AnotherThreadSeesTheLockHeld) {
  Critical critical;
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
      CriticalLock hold(&critical);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
}
