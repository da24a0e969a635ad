#include "support/thread_handles.h"

#include "sorrel/platform/native/native_thread.h"

#include <mutex>

// The linker hands every call of these three platform functions from outside
// their own source to the __wrap_ definitions below, and the __real_ names to
// the platform's own (-Wl,--wrap in tests/CMakeLists.txt, which lists the same
// mangled names).

namespace Sorrel::Platform::Native {

intptr_t RealThreadStart(NativeThreadEntry entry, void* argument, int32_t& id, int& error) __asm__(
    "__real__ZN6Sorrel8Platform6Native17NativeThreadStartEPFjPvES2_RiS5_");
intptr_t RealThreadDuplicateCurrent() __asm__(
    "__real__ZN6Sorrel8Platform6Native28NativeThreadDuplicateCurrentEv");
void RealThreadClose(intptr_t handle) __asm__(
    "__real__ZN6Sorrel8Platform6Native17NativeThreadCloseEl");

} // namespace Sorrel::Platform::Native

namespace {

using Sorrel::Test::ThreadHandles;
namespace Native = Sorrel::Platform::Native;

// Both are never destroyed: a detached thread may still close its handle
// while the program exits.
std::mutex& Guard() {
  static auto* guard = new std::mutex;
  return *guard;
}

std::map<intptr_t, ThreadHandles::Tally>& Tallies() {
  static auto* tallies = new std::map<intptr_t, ThreadHandles::Tally>;
  return *tallies;
}

void CountOpened(intptr_t handle) {
  if (handle == 0)
    return;
  std::lock_guard<std::mutex> hold(Guard());
  ++Tallies()[handle].Opened;
}

} // namespace

// External, under the names the linker looks for.
intptr_t WrappedStart(Native::NativeThreadEntry entry, void* argument, int32_t& id,
                      int& error) __asm__(
    "__wrap__ZN6Sorrel8Platform6Native17NativeThreadStartEPFjPvES2_RiS5_");
intptr_t WrappedDuplicateCurrent() __asm__(
    "__wrap__ZN6Sorrel8Platform6Native28NativeThreadDuplicateCurrentEv");
void WrappedClose(intptr_t handle) __asm__(
    "__wrap__ZN6Sorrel8Platform6Native17NativeThreadCloseEl");

intptr_t WrappedStart(Native::NativeThreadEntry entry, void* argument, int32_t& id, int& error) {
  const intptr_t handle = Native::RealThreadStart(entry, argument, id, error);
  CountOpened(handle);
  return handle;
}

intptr_t WrappedDuplicateCurrent() {
  const intptr_t handle = Native::RealThreadDuplicateCurrent();
  CountOpened(handle);
  return handle;
}

void WrappedClose(intptr_t handle) {
  if (handle > 0) {
    std::lock_guard<std::mutex> hold(Guard());
    ++Tallies()[handle].Closed;
  }
  Native::RealThreadClose(handle);
}

namespace Sorrel::Test {

ThreadHandles::ThreadHandles() {
  std::lock_guard<std::mutex> hold(Guard());
  AtStart = Tallies();
}

ThreadHandles::Tally ThreadHandles::Since(intptr_t handle) const {
  std::lock_guard<std::mutex> hold(Guard());
  Tally now = Tallies()[handle];
  const auto start = AtStart.find(handle);
  if (start != AtStart.end()) {
    now.Opened -= start->second.Opened;
    now.Closed -= start->second.Closed;
  }
  return now;
}

int64_t ThreadHandles::Opened(intptr_t handle) const { return Since(handle).Opened; }

int64_t ThreadHandles::Closed(intptr_t handle) const { return Since(handle).Closed; }

} // namespace Sorrel::Test
