/*
 * Checks native threads through their handles: waiting, exit codes, duplicates and closing. Body
 * runs on the started thread, reports through Shared what it saw of its own handle, then stays
 * alive until the test raises Let. This gives the test a running thread to examine first and a
 * finished one afterwards.
 */
#include "sorrel/platform/native/native_thread.h"

#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Sorrel::Platform::Native;
using Sorrel::Test::Flag;
using namespace std::chrono;

namespace {

struct Shared {
  Flag Let;
  std::atomic<intptr_t> Duplicate{0};
  // Starts true, so that the false expected later can only come from the thread's wait on itself.
  std::atomic<bool> SelfWaitFinished{true};
  std::atomic<bool> OwnHandleSeen{false};
};

uint32_t Body(void* argument) {
  auto* shared = static_cast<Shared*>(argument);
  const intptr_t own = NativeThreadDuplicateCurrent();
  shared->SelfWaitFinished = NativeThreadWait(own, -1);
  shared->OwnHandleSeen = NativeThreadIsCurrent(own);
  // Stored after the two results, because the test polls for a nonzero value here and then reads
  // them.
  shared->Duplicate = own;
  shared->Let.Wait(seconds(10));
  return 7;
}

} // namespace

TEST(NativeThread, ThreadsNotStartedHereHaveNoHandle) {
  EXPECT_EQ(NativeThreadDuplicateCurrent(), 0);
  EXPECT_NE(NativeThreadCurrentId(), 0);
  EXPECT_EQ(NativeYield(), 0);
}

TEST(NativeThreadConcurrency, HandlesAreWaitedOnByManyAndClosedEachOnItsOwn) {
  Shared shared;
  int32_t id = 0;
  int error = -1;
  const intptr_t handle = NativeThreadStart(&Body, &shared, id, error);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(error, 0);
  EXPECT_NE(id, 0);
  ASSERT_TRUE(Sorrel::Test::Eventually([&] { return shared.Duplicate != 0; }));
  EXPECT_FALSE(shared.SelfWaitFinished) << "a thread does not wait for itself";
  EXPECT_TRUE(shared.OwnHandleSeen);
  EXPECT_FALSE(NativeThreadIsCurrent(handle)) << "another thread's handle";
  EXPECT_FALSE(NativeThreadIsCurrent(0));
  // The thread is still held at Let, so there is no exit code yet and both waits below run out.
  EXPECT_EQ(NativeThreadExitCode(handle), NativeStillActive);
  EXPECT_FALSE(NativeThreadWait(handle, 0));
  EXPECT_FALSE(NativeThreadWait(handle, 20));

  std::atomic<int> finished{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&, i] {
      // One waiter uses the duplicate and two share the first handle; the end of the thread must
      // release all three.
      if (NativeThreadWait(i == 0 ? shared.Duplicate.load() : handle, 10000))
        ++finished;
    });
  shared.Let.Raise();
  for (std::thread& waiter : waiters)
    waiter.join();
  EXPECT_EQ(finished, 3);
  NativeThreadClose(handle);
  // The 7 is what Body returned, still readable because each handle is closed separately.
  EXPECT_EQ(NativeThreadExitCode(shared.Duplicate), 7u) << "the duplicate outlives the first";
  EXPECT_FALSE(NativeThreadTerminate(shared.Duplicate, 1)) << "nothing left to terminate";
  NativeThreadClose(shared.Duplicate);
}
