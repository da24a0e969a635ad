/*
 * Runs a callable on a POSIX thread of a chosen stack size and joins it against a deadline.
 */
#include "support/small_stack.h"

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace Sorrel::Test {

namespace {

void* Run(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return nullptr;
}

} // namespace

bool RunOnStack(std::size_t bytes, const std::function<void()>& body,
                std::chrono::milliseconds limit) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0)
    return false;
  pthread_t thread;
  // The thread gets only the address of body, which stays valid because this function returns
  // after the join or not at all.
  const bool started =
      pthread_attr_setstacksize(&attributes, bytes) == 0 &&
      pthread_create(&thread, &attributes, Run, const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started)
    return false;
  timespec deadline{};
  // The timed join takes an absolute time on this clock, not a duration.
  clock_gettime(CLOCK_REALTIME, &deadline);
  const auto count = limit.count();
  deadline.tv_sec += static_cast<time_t>(count / 1000);
  deadline.tv_nsec += static_cast<long>(count % 1000) * 1000000L;
  // Nanoseconds must stay below one second: 0.7 s plus 600 ms carries to 1 s and 300000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  if (pthread_timedjoin_np(thread, nullptr, &deadline) != 0) {
    std::fprintf(stderr, "RunOnStack: the thread did not end in time\n");
    std::abort();
  }
  return true;
}

} // namespace Sorrel::Test
