#pragma once

#include <functional>

namespace Sorrel::Test {

// The processor time that the code under test used while part of a test ran.
//
// A check that code costs no processor while it idles measures that code
// alone, never the whole test program: work on other threads (the stand-in
// runtime's, a sanitizer's, the time limit's) does not fail it whenever it
// comes, and a thread of the code that spins or polls always does. Write one
// as
//   const ProcessorUse idle = ProcessorUse::While([] { std::this_thread::sleep_for(300ms); });
//   EXPECT_LT(idle.Share(), 0.05);
// and have a helper thread that the test starts itself, and that may work
// meanwhile, name itself HELPER_THREAD_NAME (pthread_setname_np), as the
// stand-in runtime's does.
//
// The code's threads are the thread that measures and every thread started
// since the test began, but those that bear HELPER_THREAD_NAME when the
// work has run. The measure is the processor time of the whole process less
// that of the other threads, read on each thread's own clock: a thread of
// the code that ends during the work still counts in full, and another
// thread that ends during it counts as the code's, so that an error goes
// against the code.
struct ProcessorUse {
  // What the code's threads used, in seconds.
  double Processor = 0;
  // How long the work took, in seconds.
  double Elapsed = 0;

  // The share of one processor that the code used.
  double Share() const { return Elapsed > 0 ? Processor / Elapsed : 0; }

  // Runs the work on the calling thread and measures the code meanwhile. A
  // clock that cannot be read fails the test.
  static ProcessorUse While(const std::function<void()>& work);

  // Takes the threads running now as the test program's own; called as each
  // test starts (see main.cpp), once the time limit's thread runs.
  static void StartTest();
};

// The name (at most 15 characters) by which a thread of the test's own says
// that no ProcessorUse counts it.
inline constexpr char HELPER_THREAD_NAME[] = "test helper";

} // namespace Sorrel::Test
