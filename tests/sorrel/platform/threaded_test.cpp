#include "sorrel/platform/threaded.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>

using Sorrel::System::Thread;
using Sorrel::System::Threaded;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::PlatformRefusal;
using namespace std::chrono;

namespace {

// What the children of a Workers share with the test; it outlives them.
struct Gate {
  explicit Gate(milliseconds hold) : Hold(hold) {}
  std::counting_semaphore<16> Let{0};
  std::atomic<int> Entered{0}, Left{0};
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

} // namespace

TEST(ThreadedConcurrency, ChildrenLeaveTheListWhenTheirRunReturns) {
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

  workers.ExitChild(second.Id); // from another thread: only unlisted
  EXPECT_EQ(workers.ChildCount(), 2);
  EXPECT_EQ(workers.Child(1).Id, third.Id);

  gate.Let.release();
  EXPECT_TRUE(Eventually([&] { return gate.Left == 1; }));
  gate.Let.release(2);
  workers.JoinChild(first.Id);
  workers.JoinChild(third.Id);
  second.Join(); // unlisted, so the owner waits for it itself
  EXPECT_EQ(workers.ChildCount(), 0);
  EXPECT_EQ(gate.Left, 3);
}

TEST(ThreadedConcurrency, DestructionWithChildrenRunningReportsThemAndWaits) {
  // Nobody lets the children through: they must still be running when the
  // destructor counts them after its pause, however slowly the machine gets
  // there, and then end by themselves while it waits for them.
  Gate gate(milliseconds(3000));
  auto* workers = new Workers(gate);
  workers->Spawn();
  workers->Spawn();
  ASSERT_TRUE(Eventually([&] { return gate.Entered == 2; }));
  ErrorCapture capture;
  delete workers;
  EXPECT_EQ(gate.Left, 2) << "the destructor waited for both";
  const std::string text = capture.Text();
  const std::string line = "Threaded::~Threaded - There are still 2 child threads active.\n";
  const size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "one line";
  EXPECT_NE(text.find("[FAILURE] "), std::string::npos);
}

TEST(ThreadedConcurrency, AChildThatCouldNotStartIsNotListed) {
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
