#include "sorrel/system/timer.h"

#include "sorrel/platform/native/native_clock.h"

namespace Sorrel::System {

int64_t Timer::Nanoseconds() {
  // The native counter already counts nanoseconds: the frequency is 1e9.
  return Platform::Native::NativeCounter();
}

} // namespace Sorrel::System
