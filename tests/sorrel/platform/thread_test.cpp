#include "sorrel/platform/thread.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"
#include "support/thread_handles.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

using Sorrel::System::Runnable;
using Sorrel::System::Thread;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::Flag;
using Sorrel::Test::PlatformRefusal;
using Sorrel::Test::ThreadHandles;
using namespace std::chrono;

namespace {

// Runs the given work as the thread's body.
class Body : public Runnable {
public:
  explicit Body(std::function<void(Thread*)> work) : Work(std::move(work)) {}
  void Execute(Thread* thread) override { Work(thread); }

private:
  std::function<void(Thread*)> Work;
};

// Raises the flag when it goes, also when its thread is unwound.
struct RaiseOnEnd {
  Flag& Ended;
  ~RaiseOnEnd() { Ended.Raise(); }
};

// The names of the entries of a /proc folder, as numbers.
std::set<int> Entries(const char* folder) {
  std::set<int> entries;
  if (DIR* directory = opendir(folder)) {
    while (const dirent* entry = readdir(directory))
      if (entry->d_name[0] != '.')
        entries.insert(std::atoi(entry->d_name));
    closedir(directory);
  }
  return entries;
}

} // namespace

TEST(Thread, SleepYieldAndId) {
  const auto start = steady_clock::now();
  Thread::Sleep(30);
  EXPECT_GE(steady_clock::now() - start, milliseconds(30));
  EXPECT_EQ(Thread::Yield(), 0);
  EXPECT_NE(Thread::CurrentId(), 0);
  EXPECT_EQ(Thread::CurrentId(), Thread::CurrentId());
}

TEST(ThreadConcurrency, StartRunsTheBodyOnceOnANewThreadAndAgainAfterJoin) {
  std::atomic<int> runs{0};
  std::atomic<int32_t> seenId{0};
  int data = 5;
  Body body([&](Thread* thread) {
    EXPECT_EQ(thread->Data, &data);
    seenId = Thread::CurrentId();
    ++runs;
  });
  Thread thread(&body, &data);
  thread.Start();
  EXPECT_NE(thread.Id, 0);
  thread.Join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seenId, thread.Id);
  EXPECT_NE(seenId, Thread::CurrentId());
  EXPECT_EQ(thread.Handle.Value(), -1) << "joined";
  thread.Join();

  thread.Start();
  thread.Join();
  EXPECT_EQ(runs, 2);

  Thread created = Thread::Create(&body, &data);
  created.Join();
  EXPECT_EQ(runs, 3);
}

TEST(ThreadConcurrency, FailedStartWritesTheErrorLineAndLeavesTheThreadIdle) {
  std::atomic<int> runs{0};
  Body body([&](Thread*) { ++runs; });
  Thread thread(&body);
  {
    ErrorCapture capture;
    ConsoleCounts counts;
    {
      PlatformRefusal refusal(PlatformRefusal::REFUSE_THREADS);
      thread.Start();
    }
    EXPECT_EQ(counts.Errors(), 1);
    EXPECT_NE(capture.Text().find("Thread::Start - Could not create thread.\n"), std::string::npos)
        << capture.Text();
  }
  EXPECT_EQ(thread.Handle.Value(), 0);
  EXPECT_EQ(thread.Id, 0);
  thread.Start();
  thread.Join();
  EXPECT_EQ(runs, 1) << "it starts once the platform lets it";
}

TEST(ThreadConcurrency, StartOnARunningThreadDoesNothing) {
  std::atomic<int> runs{0};
  Flag let;
  Body body([&](Thread*) {
    ++runs;
    let.Wait(seconds(10));
  });
  Thread thread(&body);
  thread.Start();
  const int32_t id = thread.Id;
  thread.Start();
  EXPECT_EQ(thread.Id, id);
  let.Raise();
  thread.Join();
  EXPECT_EQ(runs, 1);
}

TEST(ThreadConcurrency, TwoJoinersBothReturnAndTheHandleIsClosedOnce) {
  Thread idle;
  idle.Join(); // never started: at once
  // The joiners live through every round and spin between rounds, so that
  // both are running when a round opens and meet inside Join.
  constexpr int Rounds = 500;
  Thread copies[2];
  std::atomic<int> opened{0}, joined{0};
  auto joiner = [&](int which) {
    for (int round = 1; round <= Rounds; ++round) {
      while (opened.load(std::memory_order_acquire) < round) {
      }
      copies[which].Join();
      joined.fetch_add(1, std::memory_order_release);
    }
  };
  struct Joiners {
    std::atomic<int>& Opened;
    std::thread First, Second;
    // A failed round ends the test early: the joiners run out their rounds
    // on copies already joined, which return at once.
    ~Joiners() {
      Opened.store(Rounds, std::memory_order_release);
      First.join();
      Second.join();
    }
  } joiners{opened, std::thread(joiner, 0), std::thread(joiner, 1)};
  for (int round = 1; round <= Rounds; ++round) {
    Flag let;
    Body body([&](Thread*) { let.Wait(seconds(10)); });
    Thread thread(&body);
    const ThreadHandles handles;
    thread.Start();
    // The body waits, so the handle stays in the cell until a joiner takes it.
    const intptr_t handle = thread.Handle.Value();
    ASSERT_GT(handle, 0);
    copies[0] = thread;
    copies[1] = thread;
    opened.store(round, std::memory_order_release);
    let.Raise();
    ASSERT_TRUE(Eventually([&] { return joined.load(std::memory_order_acquire) == 2 * round; }));
    EXPECT_EQ(thread.Handle.Value(), -1);
    EXPECT_GE(handles.Opened(handle), 1);
    ASSERT_EQ(handles.Closed(handle), handles.Opened(handle)) << "round " << round;
  }
}

TEST(ThreadConcurrency, DroppedCopiesLeaveTheThreadRunning) {
  Flag let, done;
  Body body([&](Thread*) {
    let.Wait(seconds(10));
    done.Raise();
  });
  {
    Thread thread(&body);
    thread.Start();
    Thread copy = thread;
  }
  let.Raise();
  EXPECT_TRUE(done.Wait(seconds(10)));
}

TEST(ThreadConcurrency, AThreadJoiningItselfDoesNotWait) {
  Flag done;
  Body body([&](Thread* thread) {
    thread->Join();
    done.Raise();
  });
  Thread thread(&body);
  thread.Start();
  EXPECT_TRUE(done.Wait(seconds(10)));
  thread.Join();
}

TEST(ThreadConcurrency, ExitEndsOnlyTheThreadItself) {
  Flag started, let, ended, after;
  Body body([&](Thread* thread) {
    RaiseOnEnd end{ended};
    started.Raise();
    let.Wait(seconds(10));
    Sorrel::System::ThreadExit(thread);
    after.Raise();
  });
  Thread thread(&body);
  thread.Start();
  ASSERT_TRUE(started.Wait(seconds(10)));
  thread.Exit(); // from another thread: nothing
  EXPECT_FALSE(ended.IsRaised());
  let.Raise();
  EXPECT_TRUE(ended.Wait(seconds(10)));
  thread.Join();
  EXPECT_FALSE(after.IsRaised()) << "nothing after Exit runs";
  EXPECT_EQ(thread.Handle.Value(), -1);
}

TEST(ThreadConcurrency, TerminateMarksAnIdleThreadClosedAndItStartsAgain) {
  std::atomic<int> runs{0};
  Body body([&](Thread*) { ++runs; });
  Thread thread(&body);
  thread.Terminate();
  EXPECT_EQ(thread.Handle.Value(), -1);
  thread.Start();
  thread.Join();
  EXPECT_EQ(runs, 1);
}

TEST(ThreadConcurrency, TerminateEndsAThreadThatSleeps) {
  Flag started, ended, after;
  Body body([&](Thread*) {
    RaiseOnEnd end{ended};
    started.Raise();
    Thread::Sleep(10000);
    after.Raise();
  });
  Thread thread(&body);
  thread.Start();
  ASSERT_TRUE(started.Wait(seconds(10)));
  thread.Terminate();
  EXPECT_TRUE(ended.Wait(seconds(5)));
  EXPECT_FALSE(after.IsRaised());
  EXPECT_EQ(thread.Handle.Value(), -1);
}

TEST(ThreadConcurrency, ATerminatedThreadThatRunsOnLeavesTheNextHandleAlone) {
  // Termination takes effect only at a sleep, so the first thread runs on
  // after its Thread was started again; as it ends, neither its Exit nor its
  // own clean-up may take the second thread's handle out of the shared cell.
  std::atomic<int> runs{0};
  Flag firstStarted, letFirst, firstAfterExit, secondStarted, letSecond, secondDone;
  Body body([&](Thread* thread) {
    if (++runs == 1) {
      firstStarted.Raise();
      letFirst.Wait(seconds(10));
      thread->Exit(); // its handle was closed by Terminate: nothing
      firstAfterExit.Raise();
    } else {
      secondStarted.Raise();
      letSecond.Wait(seconds(10));
      secondDone.Raise();
    }
  });
  Thread thread(&body);
  thread.Start();
  ASSERT_TRUE(firstStarted.Wait(seconds(10)));
  const int32_t first = thread.Id;
  thread.Terminate();
  thread.Start();
  ASSERT_TRUE(secondStarted.Wait(seconds(10)));
  letFirst.Raise();
  EXPECT_TRUE(firstAfterExit.Wait(seconds(10)));
  EXPECT_TRUE(Eventually([&] { return Entries("/proc/self/task").count(first) == 0; }));
  EXPECT_GT(thread.Handle.Value(), 0) << "the second thread's handle is still held";
  letSecond.Raise();
  thread.Join();
  EXPECT_TRUE(secondDone.IsRaised()) << "Join waited for the second thread";
}

TEST(ThreadConcurrency, AThousandThreadsLeaveNoThreadAndNoDescriptorBehind) {
  std::atomic<int> runs{0};
  Body body([&](Thread*) { ++runs; });
  // The first thread of a process may bring helper threads of its own (those
  // of a sanitizer) and open descriptors for them: count after it.
  Thread::Create(&body).Join();
  const std::set<int> descriptors = Entries("/proc/self/fd");
  std::set<int> started;
  for (int i = 0; i < 1000; ++i) {
    Thread thread(&body);
    thread.Start();
    thread.Join();
    started.insert(thread.Id);
  }
  EXPECT_EQ(runs, 1001);
  // A joined thread has finished its body; the kernel thread goes a moment
  // later.
  EXPECT_TRUE(Eventually([&] {
    for (int task : Entries("/proc/self/task"))
      if (started.count(task))
        return false;
    return true;
  }));
  EXPECT_EQ(Entries("/proc/self/fd"), descriptors);
}
