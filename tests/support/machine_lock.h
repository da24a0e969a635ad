#pragma once

#include <chrono>
#include <string>

namespace Sorrel::Test {

// An exclusive lock, by name, across every process of this machine: for
// tests that use something the whole machine shares, such as a fixed port
// that every process bound to it hears. CTest's resource locks keep the
// tests of one run apart; this keeps them apart from those of other runs
// (other build trees, other checkouts) too. The lock is an advisory lock on
// the file /tmp/NAME.lock, which the system lets go when the process ends,
// however it ends.
class MachineLock {
public:
  // Waits up to the limit for the lock; Held tells whether it was taken.
  explicit MachineLock(const std::string& name,
                       std::chrono::milliseconds limit = std::chrono::seconds(60));
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  bool Held() const { return Descriptor >= 0; }

private:
  int Descriptor = -1;
};

} // namespace Sorrel::Test
