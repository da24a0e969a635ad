#pragma once

#include "sorrel/platform/native/native_sync.h"

#include <cstdint>

namespace Sorrel::System {

// A counting semaphore that starts at 0 and holds at most its maximum count.
class Semaphore {
public:
  // A maximum below 1, or a platform failure, writes an error line with the
  // error number; such a Semaphore never blocks and never counts.
  explicit Semaphore(int32_t maximum);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void Close();
  // Waits without limit until the count is above 0 and takes one. Answers
  // false.
  bool Wait();
  // Adds one to the count, unless that would pass the maximum. Answers false.
  bool Release();

private:
  Platform::Native::NativeSemaphore Handle;
};

} // namespace Sorrel::System
