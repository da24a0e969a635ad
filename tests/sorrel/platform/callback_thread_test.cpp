/*
 * Checks threads that run one callback, and the shared runner whose two conditions must be usable
 * during static initialisation. A callback receives its CallbackThread and reads the context from
 * it; a Probe records what arrived. The tests follow a thread object through start, join, early
 * termination, a refused start and replacement, and look at its handle and data to tell these
 * states apart.
 */
#include "sorrel/platform/callback_thread.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"
#include "support/time_limit.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using Sorrel::System::CallbackRunner;
using Sorrel::System::CallbackThread;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Flag;
using Sorrel::Test::PlatformRefusal;
using Sorrel::Test::TimeLimit;
using namespace std::chrono;

namespace {

struct Probe {
  std::atomic<int> Calls{0};
  std::atomic<void*> Context{nullptr};
  Flag Called;

  // The flag is raised last, so a thread that has waited for it finds the context and the count
  // already stored.
  void Record(CallbackThread* thread) {
    Context = thread->Context;
    ++Calls;
    Called.Raise();
  }
};

void RecordInContext(CallbackThread* thread) { static_cast<Probe*>(thread->Context)->Record(thread); }

void SetFirstCondition(CallbackThread*) { CallbackRunner::Instance().First.Set(); }

// A static initialiser of this source, which runs before main (and before
// the runner's own source is initialised, being linked earlier): it finds
// the runner's conditions and starts a thread that sets the first one.
struct BeforeMain {
  bool FirstClear = false;
  bool SecondClear = false;
  // As a member it is complete before the constructor body runs, so the body can start it.
  CallbackThread Setter{&SetFirstCondition, nullptr};

  BeforeMain() {
    // Wait answers true when the time runs out, so true from a wait of 0 means the condition was
    // not set.
    FirstClear = CallbackRunner::Instance().First.Wait(0);
    SecondClear = CallbackRunner::Instance().Second.Wait(0);
    Setter.Start();
  }
};
BeforeMain Early;

} // namespace

TEST(CallbackRunnerConcurrency, ItsConditionsAreThereBeforeMain) {
  TimeLimit limit(seconds(10));
  CallbackRunner& runner = CallbackRunner::Instance();
  EXPECT_TRUE(Early.FirstClear) << "made not signalled";
  EXPECT_TRUE(Early.SecondClear);
  EXPECT_FALSE(runner.First.Wait(-1)) << "set by the thread started before main";
  EXPECT_TRUE(runner.Second.Wait(0));
  // The setter has to be finished before the reset; the runner is shared, and First goes back to
  // the state it was made in.
  Early.Setter.Join();
  runner.First.Reset();
}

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
  // The body carries the probe, which leaves the context free to be another object. There is no
  // thread object to join, so the flag tells when the call has been recorded.
  CallbackThread::Create(CallbackThread::Body(&probe, &Probe::Record), &context);
  EXPECT_TRUE(probe.Called.Wait(seconds(10)));
  EXPECT_EQ(probe.Context, &context);
}

TEST(CallbackThreadConcurrency, TerminatedBeforeItsStartItNeverRuns) {
  Probe probe;
  CallbackThread thread(&RecordInContext, &probe);
  thread.Terminate();
  thread.Start();
  // -1 marks a thread that was ended before it ran; a refused start leaves 0 instead, and that one
  // can be started again.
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
