#include "sorrel/platform/native/native_clock.h"

#include <time.h>

namespace Sorrel::Platform::Native {

int64_t NativeCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * NativeFrequency + now.tv_nsec;
}

} // namespace Sorrel::Platform::Native
