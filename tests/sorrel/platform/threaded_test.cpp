#include "sorrel/platform/threaded.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"
#include "support/time_limit.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

using Sorrel::System::Thread;
using Sorrel::System::Threaded;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::Flag;
using Sorrel::Test::PlatformRefusal;
using Sorrel::Test::TimeLimit;
using namespace std::chrono;

namespace {

// What the children of a Workers share with the test; it outlives them.
struct Gate {
  explicit Gate(milliseconds hold) : Hold(hold) {}
  std::counting_semaphore<16> Let{0};
  std::atomic<int> Entered{0}, Left{0};
  std::atomic<bool> Done{false};
  milliseconds Hold;
};

// Children wait in Run until let through, one per release, or until the
// hold runs out.
class Workers : public Threaded {
public:
  explicit Workers(Gate& gate) : Shared(gate) {}

  void Run(Thread*) override {
    // Read before the wait: the owner may destroy this object meanwhile.
    Gate& gate = Shared;
    ++gate.Entered;
    gate.Let.try_acquire_for(gate.Hold);
    ++gate.Left;
  }

private:
  Gate& Shared;
};

// A child that never leaves the list keeps the owner's destructor waiting
// for ever: these tests fail in seconds then.
class ThreadedConcurrency : public testing::Test {
  TimeLimit Limit{seconds(8)};
};

} // namespace

TEST_F(ThreadedConcurrency, ChildrenLeaveTheListWhenTheirRunReturns) {
  Gate gate(seconds(10));
  Workers workers(gate);
  const Thread first = workers.Spawn();
  Thread second = workers.Spawn();
  const Thread third = workers.Spawn();
  ASSERT_TRUE(Eventually([&] { return gate.Entered == 3; }));
  EXPECT_EQ(workers.ChildCount(), 3);
  EXPECT_EQ(workers.Child(0).Id, first.Id);
  EXPECT_EQ(workers.Child(-1).Id, first.Id);
  EXPECT_EQ(workers.Child(2).Id, third.Id);
  EXPECT_EQ(workers.Child(3).Id, 0) << "past the last: the empty Thread";

  workers.ExitChild(second.Id); // from another thread: nothing changes
  EXPECT_EQ(workers.ChildCount(), 3);
  EXPECT_EQ(workers.Child(1).Id, second.Id);

  gate.Let.release();
  EXPECT_TRUE(Eventually([&] { return gate.Left == 1 && workers.ChildCount() == 2; }));
  gate.Let.release(2);
  workers.JoinChild(first.Id);
  workers.JoinChild(second.Id);
  workers.JoinChild(third.Id);
  EXPECT_EQ(workers.ChildCount(), 0);
  EXPECT_EQ(gate.Left, 3);
}

namespace {

// A child that ends as the row says and then, as its stack unwinds, waits to
// be let through before it counts itself out.
class Unwinders : public Threaded {
public:
  enum class End { SLEEPS_ON, EXITS_ITSELF };

  Unwinders(Gate& gate, End end) : Shared(gate), Ending(end) {}

  void Run(Thread* thread) override {
    Gate& gate = Shared;
    struct Unwinding {
      Gate& Shared;
      ~Unwinding() {
        Shared.Let.try_acquire_for(Shared.Hold);
        ++Shared.Left;
      }
    } unwinding{gate};
    ++gate.Entered;
    if (Ending == End::EXITS_ITSELF)
      ExitChild(thread->Id);
    // A termination ends the thread at its next sleep.
    while (!gate.Done)
      Thread::Sleep(5);
  }

private:
  Gate& Shared;
  const End Ending;
};

} // namespace

// Whatever ends a child, the object is not freed under it: the child is
// listed until its stack has unwound, and the destructor waits for that.
TEST_F(ThreadedConcurrency, AChildEndedOrToldToEndStaysListedUntilItHasUnwound) {
  struct Row {
    const char* Name;
    Unwinders::End End;
    void (Threaded::*Act)(int32_t);
  };
  const Row rows[] = {
      {"terminated by the owner", Unwinders::End::SLEEPS_ON, &Threaded::TerminateChild},
      {"told to exit by the owner", Unwinders::End::SLEEPS_ON, &Threaded::ExitChild},
      {"exited on its own thread", Unwinders::End::EXITS_ITSELF, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Gate gate(seconds(10));
    auto* unwinders = new Unwinders(gate, row.End);
    Thread child = unwinders->Spawn();
    ASSERT_TRUE(Eventually([&] { return gate.Entered == 1; }));
    if (row.Act)
      (unwinders->*row.Act)(child.Id);
    if (row.Act == &Threaded::TerminateChild)
      child.Join(); // at once: the termination closed the handle
    EXPECT_EQ(unwinders->ChildCount(), 1) << "listed while it runs or unwinds";

    ErrorCapture capture;
    ConsoleCounts counts;
    Flag destroyed;
    std::thread owner([&] {
      delete unwinders;
      destroyed.Raise();
    });
    EXPECT_TRUE(Eventually([&] { return counts.Failures() >= 1 || destroyed.IsRaised(); }));
    EXPECT_FALSE(destroyed.IsRaised()) << "destroyed before its child had unwound";
    gate.Done = true;
    gate.Let.release();
    EXPECT_TRUE(destroyed.Wait(seconds(5)));
    owner.join();
    EXPECT_EQ(gate.Left, 1) << "the destructor waited for the child";
  }
}

TEST_F(ThreadedConcurrency, DestructionReportsChildrenStillRunningUntilTheyEnd) {
  Gate gate(seconds(10));
  auto* workers = new Workers(gate);
  workers->Spawn();
  workers->Spawn();
  ASSERT_TRUE(Eventually([&] { return gate.Entered == 2; }));
  ErrorCapture capture;
  ConsoleCounts counts;
  Flag destroyed;
  std::thread owner([&] {
    delete workers;
    destroyed.Raise();
  });
  // After its pause and once more a step later it is still waiting.
  EXPECT_TRUE(Eventually([&] { return counts.Failures() >= 2; }));
  EXPECT_FALSE(destroyed.IsRaised());
  gate.Let.release(2);
  EXPECT_TRUE(destroyed.Wait(seconds(5)));
  owner.join();
  EXPECT_EQ(gate.Left, 2) << "the destructor waited for both";
  EXPECT_NE(capture.Text().find("[FAILURE] "), std::string::npos);
  EXPECT_NE(capture.Text().find("Threaded::~Threaded - There are still 2 child threads active.\n"),
            std::string::npos)
      << capture.Text();
}

TEST_F(ThreadedConcurrency, AChildThatCouldNotStartIsNotListed) {
  Gate gate(seconds(10));
  Workers workers(gate);
  Thread child;
  {
    ErrorCapture capture;
    PlatformRefusal refusal(PlatformRefusal::REFUSE_THREADS);
    child = workers.Spawn();
    EXPECT_NE(capture.Text().find("Thread::Start - Could not create thread.\n"),
              std::string::npos);
  }
  EXPECT_EQ(child.Handle.Value(), 0);
  EXPECT_EQ(child.Id, 0);
  EXPECT_EQ(workers.ChildCount(), 0);
  EXPECT_EQ(gate.Entered, 0);

  const Thread started = workers.Spawn();
  EXPECT_EQ(workers.Child(0).Id, started.Id);
  gate.Let.release();
  workers.JoinChild(started.Id);
  EXPECT_EQ(workers.ChildCount(), 0);
}
