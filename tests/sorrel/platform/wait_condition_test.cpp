/*
 * Exercises wait conditions through two kinds of answer that read in opposite senses: Wait gives
 * true when it ran out of time and false when a signal arrived, while WaitForEvent and
 * WaitForEvents give -1 for no signal and otherwise a position. The concurrent tests set setter
 * threads against waiters and repeat rounds to meet different interleavings. Wait(0) doubles as
 * the check for a leftover signal; on an auto-reset condition it also uses that signal up, so the
 * order of the checks matters.
 */
#include "sorrel/platform/wait_condition.h"

#include "sorrel/platform/thread.h"

#include "support/console_capture.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

using Sorrel::System::WaitCondition;
using Sorrel::System::WaitForEvent;
using Sorrel::System::WaitForEvents;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using namespace std::chrono;

namespace {

// Whether the thread with the kernel id sleeps (waits for something) now.
bool Asleep(int32_t id) {
  // A thread that has already ended has no such entry: the open fails, the line stays empty, no
  // parenthesis is found and the answer is false.
  std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
  std::string text;
  std::getline(stat, text);
  // "id (name) state ...": the name may hold spaces and parentheses.
  const size_t end = text.rfind(')');
  // The state letter stands two places after the last parenthesis: in "12 (a b) S 1" the
  // parenthesis is at index 7 and the letter at 9. The size check covers a line cut short.
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

} // namespace

TEST(WaitCondition, ManualResetStaysSignalledAndAutoResetIsUsedUp) {
  for (const bool manual : {true, false}) {
    WaitCondition condition(manual, false);
    EXPECT_TRUE(condition.Wait(0));
    condition.Set();
    EXPECT_FALSE(condition.Wait(0)) << manual;
    // The Wait before this one took the signal of an auto-reset condition, so this one times out
    // (true); a manual-reset condition is still set and answers false.
    EXPECT_EQ(condition.Wait(0), !manual) << manual;
    condition.Set();
    condition.Reset();
    EXPECT_TRUE(condition.Wait(0)) << manual;
    condition.Pulse();
    EXPECT_TRUE(condition.Wait(0)) << "a pulse leaves it clear " << manual;

    WaitCondition signalled(manual, true);
    EXPECT_EQ(WaitForEvent(&signalled, 0), 0);
    EXPECT_EQ(WaitForEvent(&signalled, 0), manual ? 0 : -1);
  }
  EXPECT_EQ(WaitForEvent(nullptr, 0), -1);
}

TEST(WaitCondition, WaitTimesOutInTime) {
  WaitCondition condition(false, false);
  const auto start = steady_clock::now();
  EXPECT_TRUE(condition.Wait(40));
  EXPECT_EQ(WaitForEvent(&condition, 40), -1);
  const auto waited = steady_clock::now() - start;
  EXPECT_GE(waited, milliseconds(80));
  EXPECT_LT(waited, milliseconds(2000));
}

TEST(WaitCondition, ImmediateWaitsForManyAnswerWhatIsSignalled) {
  struct Case {
    const char* name;
    bool signalled[3];
    bool waitAll;
    int32_t answer;
  };
  const Case cases[] = {
      {"any, only the second", {false, true, false}, false, 1},
      {"any, the first found", {false, true, true}, false, 1},
      {"any, none", {false, false, false}, false, -1},
      {"all, every one", {true, true, true}, true, 0},
      {"all, one missing", {true, false, true}, true, -1},
  };
  for (const Case& c : cases) {
    // Made anew for each row, because a wait that fires clears the auto-reset a and b and would
    // spoil the next row.
    WaitCondition a(false, c.signalled[0]), b(false, c.signalled[1]), d(true, c.signalled[2]);
    WaitCondition* conditions[] = {&a, &b, &d};
    EXPECT_EQ(WaitForEvents(3, conditions, c.waitAll, 0), c.answer) << c.name;
  }
  // Auto-reset conditions that fired are used up; a manual-reset one is not.
  WaitCondition a(false, true), b(false, true), d(true, true);
  WaitCondition* conditions[] = {&a, &b, &d};
  EXPECT_EQ(WaitForEvents(3, conditions, true, 0), 0);
  EXPECT_TRUE(a.Wait(0));
  EXPECT_TRUE(b.Wait(0));
  EXPECT_FALSE(d.Wait(0));
}

TEST(WaitCondition, InvalidArraysAnswerAtOnce) {
  ErrorCapture capture;
  ConsoleCounts counts;
  WaitCondition a(true, true);
  WaitCondition* conditions[] = {&a, nullptr};
  EXPECT_EQ(WaitForEvents(0, conditions, false, -1), -1);
  EXPECT_EQ(WaitForEvents(1, nullptr, false, -1), -1);
  EXPECT_EQ(WaitForEvents(2, conditions, true, -1), -1);
  EXPECT_EQ(counts.Assertions(), 3);
}

TEST(WaitConditionConcurrency, WaitForAnyWakesWithTheRightPosition) {
  WaitCondition a(false, false), b(false, false), c(false, false);
  WaitCondition* conditions[] = {&a, &b, &c};
  const int32_t waiter = Sorrel::System::Thread::CurrentId();
  for (int round = 0; round < 300; ++round) {
    const int32_t position = round % 3;
    std::atomic<bool> entering{false};
    std::atomic<steady_clock::rep> setAt{0};
    std::thread setter([&] {
      // Sets once the waiter sleeps, so that the wait is woken rather than
      // finding the condition set.
      Eventually([&] { return entering && Asleep(waiter); });
      setAt = steady_clock::now().time_since_epoch().count();
      conditions[position]->Set();
    });
    // Raised right before the wait, so that the setter does not take an earlier sleep of this
    // thread for it.
    entering = true;
    ASSERT_EQ(WaitForEvents(3, conditions, false, 10000), position) << "round " << round;
    setter.join();
    EXPECT_LT(steady_clock::now() - steady_clock::time_point(steady_clock::duration(setAt)),
              seconds(2));
    // A signal left over here could end the wait of a later round at the wrong position, so a
    // failure stops the test.
    ASSERT_TRUE(conditions[position]->Wait(0)) << "the signal was used up, round " << round;
  }
}

TEST(WaitConditionConcurrency, WaitForAllWakesWhenTheLastOneIsSet) {
  WaitCondition a(false, false), b(true, false), c(false, false);
  WaitCondition* conditions[] = {&a, &b, &c};
  for (int round = 0; round < 100; ++round) {
    // b is manual-reset and still set from the round before; unless it is cleared before the
    // setter starts, the wait would depend on a and c alone.
    b.Reset();
    std::thread setter([&] {
      c.Set();
      b.Set();
      a.Set();
    });
    EXPECT_EQ(WaitForEvents(3, conditions, true, 10000), 0) << "round " << round;
    setter.join();
    EXPECT_TRUE(a.Wait(0));
    EXPECT_TRUE(c.Wait(0));
  }
}

TEST(WaitConditionConcurrency, FiredWaitTakesNoSecondSignal) {
  WaitCondition a(false, false), b(false, false);
  WaitCondition* conditions[] = {&a, &b};
  for (int round = 0; round < 100; ++round) {
    std::thread setter([&] {
      a.Set();
      b.Set();
    });
    // a is set before b, so whenever the wait looks it finds nothing, a alone or both, and the
    // answer is 0 whichever it is.
    EXPECT_EQ(WaitForEvents(2, conditions, false, 10000), 0) << "round " << round;
    setter.join();
    // This check also clears b for the next round, whose wait could otherwise answer 1 before a is
    // set.
    EXPECT_FALSE(b.Wait(0)) << "b kept its signal, round " << round;
  }
}

TEST(WaitConditionConcurrency, AutoResetSetReleasesOneOfTwoSleepingWaiters) {
  WaitCondition condition(false, false);
  std::atomic<int32_t> ids[2] = {0, 0};
  bool timedOut[2] = {false, false};
  std::thread waiters[2];
  for (int i = 0; i < 2; ++i)
    waiters[i] = std::thread([&, i] {
      ids[i] = Sorrel::System::Thread::CurrentId();
      // Long enough for any machine to get the one Set there, short enough
      // that the waiter left behind is not waited for long.
      timedOut[i] = condition.Wait(1500);
    });
  // An id of 0 means that the thread has not stored its own yet. Both have to sleep before the
  // Set, or it would not be tried against two waiters.
  ASSERT_TRUE(Eventually([&] { return ids[0] && ids[1] && Asleep(ids[0]) && Asleep(ids[1]); }));
  condition.Set();
  for (std::thread& waiter : waiters)
    waiter.join();
  EXPECT_NE(timedOut[0], timedOut[1]) << "exactly one was released";
  EXPECT_TRUE(condition.Wait(0)) << "the signal was used up";
}

TEST(WaitConditionConcurrency, PulseReleasesTheWaitersOfThisMoment) {
  for (const bool manual : {true, false}) {
    WaitCondition condition(manual, false);
    std::atomic<int> released{0};
    std::thread waiters[2];
    for (std::thread& waiter : waiters)
      waiter = std::thread([&] {
        if (!condition.Wait(10000))
          ++released;
      });
    // A pulse before the waiters came is lost; keep pulsing until they have
    // all been released, one per pulse for auto-reset.
    int pulses = 0;
    EXPECT_TRUE(Eventually([&] {
      condition.Pulse();
      ++pulses;
      return released == 2;
    }));
    // One pulse can free both waiters of a manual-reset condition but a single one of an
    // auto-reset condition, so two releases take at least one pulse or two.
    EXPECT_LE(released.load(), manual ? 2 * pulses : pulses);
    EXPECT_TRUE(condition.Wait(0)) << "left clear";
    for (std::thread& waiter : waiters)
      waiter.join();
  }
}

TEST(WaitConditionConcurrency, SettersAndWaitersOnSharedConditionsDoNotDeadlock) {
  WaitCondition a(false, false), b(false, false);
  // The same pair in opposite orders: if waits locked the conditions in array order, two waiters
  // could each hold what the other needs.
  WaitCondition* ab[] = {&a, &b};
  WaitCondition* ba[] = {&b, &a};
  std::atomic<bool> stop{false};
  std::atomic<int> fired{0};
  auto waiter = [&](WaitCondition* const* conditions, bool all) {
    while (!stop)
      if (WaitForEvents(2, conditions, all, 5) != -1)
        ++fired;
  };
  // Setters go on past their 2000 rounds until a wait has fired (waiters may
  // start late on a loaded machine), but never beyond the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto setter = [&](WaitCondition& condition) {
    for (int i = 0; i < 2000 || (fired == 0 && std::chrono::steady_clock::now() < deadline); ++i)
      condition.Set();
  };
  std::thread w1(waiter, ab, false), w2(waiter, ba, true), s1(setter, std::ref(a)),
      s2(setter, std::ref(b));
  // The setters finish while the waiters still run and can take their signals; stop follows after
  // that. A deadlock would show as a join that does not return.
  s1.join();
  s2.join();
  stop = true;
  w1.join();
  w2.join();
  EXPECT_GT(fired, 0);
}
