#pragma once

#include <cstdint>
#include <map>

namespace Sorrel::Test {

// Counts the platform thread handles opened (by a start or a duplicate of
// the current thread) and closed since it was made, per handle value. Every
// test executable is linked so that the platform layer's handle calls pass
// through here (tests/CMakeLists.txt); outside the counting they behave as
// ever. A handle value is the address of the thread's record, so a value may
// come back for a later thread: compare counts taken around one thread's life.
class ThreadHandles {
public:
  ThreadHandles();
  int64_t Opened(intptr_t handle) const;
  int64_t Closed(intptr_t handle) const;

  struct Tally {
    int64_t Opened = 0;
    int64_t Closed = 0;
  };

private:
  Tally Since(intptr_t handle) const;

  std::map<intptr_t, Tally> AtStart;
};

} // namespace Sorrel::Test
