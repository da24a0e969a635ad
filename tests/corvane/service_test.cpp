/*
 * Checks the life of a Service: starting and stopping its thread, polling on the caller's thread,
 * and being destroyed or refused a thread. CountingService overrides Run to record calls, thread
 * ids and time-outs, which the tests read from their own thread through atomics, a mutex and
 * flags. Hold makes a Run signal Entered and then wait for Release, so a test can act while that
 * Run is known to be in progress.
 */
#include "corvane/service.h"

#include "sorrel/platform/thread.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"
#include "support/process.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using Corvane::Service;
using Sorrel::System::String;
using Sorrel::System::Thread;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::Flag;
using Sorrel::Test::PlatformRefusal;
using Sorrel::Test::ThreadCount;
using namespace std::chrono_literals;

namespace {

// Counts its Runs, the threads they ran on and the time-outs they got. A
// Run may be held until Release, and a service made to run once ends its
// work after each Run.
class CountingService : public Service {
public:
  explicit CountingService(bool once = false) : Service(7), Once(once) {}
  // The thread has to end here, while the members Run uses still exist; by the time the base
  // destructor runs they are gone. Release comes first, as a held Run would otherwise keep Join
  // waiting for up to five seconds.
  ~CountingService() override {
    Release();
    Stop();
    Join();
  }

  // Runs is raised only after the time-out and the thread id are stored, so a test that has seen
  // the count can rely on both.
  void Run(int32_t milliseconds) override {
    LastTimeout = milliseconds;
    {
      std::lock_guard<std::mutex> hold(Guard);
      Threads.insert(Thread::CurrentId());
    }
    ++Runs;
    if (Holding.load()) {
      Entered.Raise();
      EXPECT_TRUE(Released.Wait(5s));
    }
    // Ends the work from inside Run, so that Join returns without a Stop.
    if (Once)
      Finish();
  }

  void Hold() { Holding = true; }
  void Release() { Released.Raise(); }
  size_t ThreadsSeen() const {
    std::lock_guard<std::mutex> hold(Guard);
    return Threads.size();
  }

  std::atomic<int> Runs{0};
  std::atomic<int32_t> LastTimeout{0};
  Flag Entered;

private:
  const bool Once;
  std::atomic<bool> Holding{false};
  Flag Released;
  mutable std::mutex Guard;
  std::set<int32_t> Threads;
};

} // namespace

// Options are refused without touching value or size, and Join and Stop come back at once on a
// service that was not started.
TEST(Service, TheBaseHasNoOptionsAndNoErrorAndJoinsWithoutAThread) {
  Service service(-1);
  EXPECT_TRUE(service.Init());
  int32_t value = 5;
  int32_t size = sizeof(value);
  EXPECT_FALSE(service.SetOption(0, 0, String("timeout"), &value, size));
  EXPECT_FALSE(service.GetOption(0, 0, String("timeout"), &value, &size));
  EXPECT_EQ(value, 5);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(service.Error(), 0);
  EXPECT_EQ(service.Timeout.load(), -1);
  service.Join();
  service.Stop();
  EXPECT_FALSE(service.IsRunning());
  EXPECT_FALSE(service.IsPolling());
  EXPECT_TRUE(service.Term());
}

TEST(ServiceConcurrency, OneThreadRunsRunWithTheTimeoutUntilStopped) {
  CountingService service;
  service.Start();
  // A second Start on a running service must not add a thread; ThreadsSeen below would then be 2.
  service.Start();
  EXPECT_TRUE(service.IsRunning());
  ASSERT_TRUE(Eventually([&] { return service.Runs.load() >= 3; }));
  service.Stop();
  service.Join();
  EXPECT_FALSE(service.IsRunning());
  const int runs = service.Runs.load();
  EXPECT_EQ(service.ThreadsSeen(), 1u);
  EXPECT_EQ(service.LastTimeout.load(), 7);
  service.Join();
  EXPECT_EQ(service.Runs.load(), runs) << "no Run after the join";
}

TEST(ServiceConcurrency, AServiceThatRunsOnceStartsAgainAfterItsThreadEnded) {
  CountingService service(true);
  service.Start();
  service.Join();
  EXPECT_EQ(service.Runs.load(), 1);
  EXPECT_FALSE(service.IsRunning());
  // A time-out changed between two starts reaches the next Run: 9 in place of the 7 from the
  // constructor.
  service.Timeout = 9;
  service.Start();
  service.Join();
  EXPECT_EQ(service.Runs.load(), 2);
  EXPECT_EQ(service.LastTimeout.load(), 9);
  // Started again as soon as its Run has ended the work, while its thread
  // may still be on its way out: the new thread runs once more.
  service.Start();
  // Both conditions are needed: the count goes up before Finish is called, so a count of 3 alone
  // could still find the service running.
  ASSERT_TRUE(Eventually([&] { return service.Runs.load() == 3 && !service.IsRunning(); }));
  service.Start();
  service.Join();
  EXPECT_EQ(service.Runs.load(), 4);
  EXPECT_FALSE(service.IsRunning());
}

TEST(ServiceConcurrency, APollWhileAnotherPollRunsReturnsWithoutARun) {
  CountingService service;
  service.Hold();
  std::thread poller([&] { service.Poll(250); });
  // Waits until the first poll is inside Run; without this the second Poll could come first and do
  // a Run of its own.
  ASSERT_TRUE(service.Entered.Wait(5s));
  EXPECT_TRUE(service.IsPolling());
  EXPECT_FALSE(service.IsRunning());
  // Returns while the first Run is still held, so the count stays at 1.
  service.Poll(0);
  EXPECT_EQ(service.Runs.load(), 1);
  service.Release();
  poller.join();
  EXPECT_FALSE(service.IsPolling());
  EXPECT_EQ(service.LastTimeout.load(), 250) << "a poll passes its own time-out";
  service.Poll(3);
  EXPECT_EQ(service.Runs.load(), 2);
  EXPECT_EQ(service.LastTimeout.load(), 3);
}

TEST(ServiceConcurrency, DestroyingAStartedServiceStopsAndJoinsItsThread) {
  // A sanitizer's runtime may add a thread of its own at the first start.
  std::thread([] {}).join();
  // Taken before the service exists, so the count falls back to this number only once its thread
  // is gone.
  const int before = ThreadCount();
  auto service = std::make_unique<Service>(0);
  service->Start();
  EXPECT_TRUE(service->IsRunning());
  service.reset();
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= before; }));
}

TEST(ServiceConcurrency, AServiceWhoseThreadCannotStartStaysStopped) {
  CountingService service(true);
  {
    // The refusal ends with this block, so the Start after it gets its thread and shows that the
    // failed one left the service usable.
    PlatformRefusal refusal(PlatformRefusal::REFUSE_THREADS);
    ConsoleCounts counts;
    ErrorCapture quiet;
    service.Start();
    EXPECT_EQ(counts.Errors(), 1);
  }
  EXPECT_FALSE(service.IsRunning());
  service.Join();
  EXPECT_EQ(service.Runs.load(), 0);
  service.Start();
  service.Join();
  EXPECT_EQ(service.Runs.load(), 1);
}
