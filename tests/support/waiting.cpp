/*
 * Each change of state is made under the mutex and wakes all waiters, which recheck the state
 * itself, so a signal given before the wait still counts.
 */
#include "support/waiting.h"

#include <thread>

namespace Sorrel::Test {

void Flag::Raise() {
  std::lock_guard<std::mutex> hold(Guard);
  Up = true;
  Raised.notify_all();
}

bool Flag::IsRaised() const {
  std::lock_guard<std::mutex> hold(Guard);
  return Up;
}

bool Flag::Wait(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> hold(Guard);
  return Raised.wait_for(hold, limit, [this] { return Up; });
}

void Journal::Add(std::string entry) {
  std::lock_guard<std::mutex> hold(Guard);
  Items.push_back(std::move(entry));
  Changed.notify_all();
}

Journal::Entries Journal::Told() const {
  std::lock_guard<std::mutex> hold(Guard);
  return Items;
}

bool Journal::WaitForCount(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> hold(Guard);
  // More entries may arrive before the waiter wakes: waiting for 2 also succeeds at 3.
  return Changed.wait_for(hold, limit, [&] { return Items.size() >= count; });
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition())
      return true;
    // The condition may have come true since the test above, so a late thread tests once more: a
    // zero limit still gives two tries.
    if (std::chrono::steady_clock::now() >= deadline)
      return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

} // namespace Sorrel::Test
