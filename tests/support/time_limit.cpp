#include "support/time_limit.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace Sorrel::Test {

namespace {

using Clock = std::chrono::steady_clock;

// One thread watches the deadline of the running test.
class Watch {
public:
  void Set(Clock::time_point deadline) {
    std::lock_guard<std::mutex> hold(Guard);
    Deadline = deadline;
    if (!Watcher.joinable())
      Watcher = std::thread([this] { Run(); });
    Changed.notify_all();
  }

  Clock::time_point Get() {
    std::lock_guard<std::mutex> hold(Guard);
    return Deadline;
  }

  void Name(const char* name) {
    std::lock_guard<std::mutex> hold(Guard);
    Test = name;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> hold(Guard);
      Stopping = true;
      Changed.notify_all();
    }
    if (Watcher.joinable())
      Watcher.join();
  }

private:
  void Run() {
    std::unique_lock<std::mutex> hold(Guard);
    while (!Stopping) {
      if (Clock::now() < Deadline) {
        Changed.wait_until(hold, Deadline);
        continue;
      }
      // The test thread is stuck, possibly inside the C library's stream
      // lock: write past the streams and end at once.
      const std::string line = "\n[  TIMEOUT ] " + Test + " did not end within its time limit.\n";
      // Nothing more can be done when even this write fails.
      [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
      std::abort();
    }
  }

  std::mutex Guard;
  std::condition_variable Changed;
  std::thread Watcher;
  Clock::time_point Deadline = Clock::time_point::max();
  std::string Test;
  bool Stopping = false;
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

} // namespace

TimeLimit::TimeLimit(std::chrono::milliseconds limit) : Previous(TheWatch().Get()) {
  TheWatch().Set(Clock::now() + limit);
}

TimeLimit::~TimeLimit() { TheWatch().Set(Previous); }

void TimeLimit::StartTest(const char* name) {
  TheWatch().Name(name);
  TheWatch().Set(Clock::now() + Default);
}

void TimeLimit::EndTest() { TheWatch().Set(Clock::time_point::max()); }

void TimeLimit::Stop() { TheWatch().Stop(); }

} // namespace Sorrel::Test
