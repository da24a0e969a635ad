#include "support/processor_use.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace Sorrel::Test {

namespace {

std::mutex Guard;
// The threads that ran as the test began; under Guard.
std::set<pid_t> ProgramThreads;

// The threads of the process at this moment.
std::set<pid_t> Threads() {
  std::set<pid_t> threads;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    threads.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
  if (error)
    ADD_FAILURE() << "cannot list the threads of the process: " << error.message();
  return threads;
}

// The processor clock of a thread of this process. The kernel makes one for
// each thread out of its id, as pthread_getcpuclockid does out of a
// pthread_t: the id inverted, shifted past three bits that say "this thread
// alone" (4) and "run time as the scheduler counts it" (2).
clockid_t ClockOf(pid_t thread) {
  return static_cast<clockid_t>((~static_cast<uint32_t>(thread) << 3) | 6u);
}

// Seconds on the clock; negative when it cannot be read (the thread ended).
double Seconds(clockid_t clock) {
  timespec time{};
  if (clock_gettime(clock, &time) != 0)
    return -1;
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// The processor time of each thread of the process that could be read.
std::map<pid_t, double> Sample() {
  std::map<pid_t, double> sample;
  for (const pid_t thread : Threads()) {
    const double seconds = Seconds(ClockOf(thread));
    if (seconds >= 0)
      sample[thread] = seconds;
  }
  return sample;
}

bool IsHelper(pid_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/comm");
  std::string name;
  std::getline(file, name);
  return name == HELPER_THREAD_NAME;
}

} // namespace

void ProcessorUse::StartTest() {
  std::set<pid_t> threads = Threads();
  std::lock_guard<std::mutex> hold(Guard);
  ProgramThreads.swap(threads);
}

ProcessorUse ProcessorUse::While(const std::function<void()>& work) {
  std::set<pid_t> program;
  {
    std::lock_guard<std::mutex> hold(Guard);
    program = ProgramThreads;
  }
  const pid_t self = gettid();
  // The others' clocks are read inside the process's span, so that what
  // they used around it is left to the code.
  const double processStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  const std::map<pid_t, double> before = Sample();
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const std::map<pid_t, double> after = Sample();
  const double processEnd = Seconds(CLOCK_PROCESS_CPUTIME_ID);

  if (processStart < 0 || processEnd < 0 || after.count(self) == 0) {
    ADD_FAILURE() << "cannot read the processor clocks of the process and its threads";
    return {};
  }
  double others = 0;
  for (const auto& [thread, seconds] : after) {
    if (thread == self)
      continue;
    const auto earlier = before.find(thread);
    if (earlier != before.end()) {
      if (program.count(thread) != 0 || IsHelper(thread))
        others += seconds - earlier->second;
    } else if (program.count(thread) == 0 && IsHelper(thread)) {
      // A helper started during the work.
      others += seconds;
    }
  }
  ProcessorUse use;
  use.Processor = std::max(0.0, processEnd - processStart - others);
  use.Elapsed = elapsed.count();
  return use;
}

} // namespace Sorrel::Test
