#include "sorrel/platform/callback_thread.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using Sorrel::System::CallbackThread;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Flag;
using Sorrel::Test::PlatformRefusal;
using namespace std::chrono;

namespace {

struct Probe {
  std::atomic<int> Calls{0};
  std::atomic<void*> Context{nullptr};
  Flag Called;

  void Record(CallbackThread* thread) {
    Context = thread->Context;
    ++Calls;
    Called.Raise();
  }
};

void RecordInContext(CallbackThread* thread) { static_cast<Probe*>(thread->Context)->Record(thread); }

} // namespace

TEST(CallbackThreadConcurrency, RunsTheCallWithItsContextAtMostOnce) {
  Probe probe;
  CallbackThread thread(&RecordInContext, &probe);
  thread.Start();
  thread.Join();
  EXPECT_EQ(probe.Calls, 1);
  EXPECT_EQ(probe.Context, &probe);

  thread.Start();
  thread.Join();
  EXPECT_EQ(probe.Calls, 1) << "a CallbackThread runs once";

  thread = CallbackThread(&RecordInContext, &probe);
  thread.Start();
  thread.Join();
  EXPECT_EQ(probe.Calls, 2) << "a fresh one runs again";
}

TEST(CallbackThreadConcurrency, CallsMembersAndRunsDetachedThreads) {
  Probe probe;
  int context = 0;
  CallbackThread::Create(CallbackThread::Body(&probe, &Probe::Record), &context);
  EXPECT_TRUE(probe.Called.Wait(seconds(10)));
  EXPECT_EQ(probe.Context, &context);
}

TEST(CallbackThreadConcurrency, TerminatedBeforeItsStartItNeverRuns) {
  Probe probe;
  CallbackThread thread(&RecordInContext, &probe);
  thread.Terminate();
  thread.Start();
  EXPECT_EQ(thread.Handle.Value(), -1);
  EXPECT_EQ(thread.Data, nullptr) << "no thread was started";
  EXPECT_EQ(probe.Calls, 0);
}

TEST(CallbackThreadConcurrency, FailedStartFreesTheCopyForTheThread) {
  Probe probe;
  CallbackThread thread(&RecordInContext, &probe);
  {
    ErrorCapture capture;
    PlatformRefusal refusal(PlatformRefusal::REFUSE_THREADS);
    thread.Start();
  }
  EXPECT_EQ(thread.Data, nullptr) << "freed, not left dangling";
  EXPECT_EQ(thread.Handle.Value(), 0);
  EXPECT_EQ(probe.Calls, 0);
  thread.Start();
  thread.Join();
  EXPECT_EQ(probe.Calls, 1) << "no thread ran, so it may still start";
}
