#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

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

// What several threads told, in the order they told it: the record of
// listeners and callbacks that run on library threads.
class Journal {
public:
  using Entries = std::vector<std::string>;

  void Add(std::string entry);
  // A copy of every entry so far.
  Entries Told() const;
  // True when at least `count` entries were there within the limit.
  bool WaitForCount(size_t count,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

private:
  mutable std::mutex Guard;
  mutable std::condition_variable Changed;
  Entries Items;
};

// Tests the condition until it holds or the limit passes; answers the last
// test. For states that have no signal of their own.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

} // namespace Sorrel::Test
