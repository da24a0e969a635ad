#pragma once

#include <chrono>

namespace Sorrel::Test {

// Every test runs under a time limit, well below CTest's: a test that hangs
// (waiting for a thread that never comes, say) ends the test program with a
// line naming it once the limit has passed, instead of running into CTest's
// time-out. The limit starts with each test (see main.cpp).
//
// A TimeLimit sets a tighter limit, counted from its construction, for as
// long as it lives; the test's own limit holds again afterwards.
class TimeLimit {
public:
  // The limit of every test.
  static constexpr std::chrono::seconds Default{30};

  explicit TimeLimit(std::chrono::milliseconds limit);
  ~TimeLimit();
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;

  // Called at the start and at the end of each test.
  static void StartTest(const char* name);
  static void EndTest();
  // Stops watching for good; called as the test program ends.
  static void Stop();

private:
  std::chrono::steady_clock::time_point Previous;
};

} // namespace Sorrel::Test
