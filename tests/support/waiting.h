#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Sorrel::Test {

// A one-way signal between test threads: raised once, waited for with a
// time-out.
class Flag {
public:
  void Raise();
  bool IsRaised() const;
  // True when the flag was raised within the limit.
  bool Wait(std::chrono::milliseconds limit) const;

private:
  mutable std::mutex Guard;
  mutable std::condition_variable Raised;
  bool Up = false;
};

// Tests the condition until it holds or the limit passes; answers the last
// test. For states that have no signal of their own.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

} // namespace Sorrel::Test
