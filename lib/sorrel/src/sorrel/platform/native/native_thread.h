#pragma once

// Threads on POSIX. Nothing here knows Sorrel's types; every operation
// reports through its result.
//
// A thread handle is a reference to a counted record of the thread, not a
// pthread_t: any number of threads can wait on one, it can be duplicated, and
// every duplicate is closed on its own. The record lives until the thread has
// finished and every handle is closed. A handle is a value above 0.
//
// Timed operations take milliseconds: a negative count waits without limit,
// 0 only tests.

#include <cstdint>

namespace Sorrel::Platform::Native {

// The body of a thread: called with the argument given at the start; its
// result is the thread's exit code.
using NativeThreadEntry = uint32_t (*)(void* argument);

// The exit code of a thread that has not finished.
constexpr uint32_t NativeStillActive = 259;

// Starts a detached thread that runs entry(argument) at once. Answers a
// handle and sets id to the new thread's id; or answers 0 and sets error to
// the platform's error number.
[[nodiscard]] intptr_t NativeThreadStart(NativeThreadEntry entry, void* argument, int32_t& id, int& error);
// A new handle of the calling thread; 0 when the calling thread was not
// started by NativeThreadStart.
[[nodiscard]] intptr_t NativeThreadDuplicateCurrent();
// True when the handle is one of the calling thread's. Every handle of a
// thread tells it apart from every other running thread, duplicates too.
bool NativeThreadIsCurrent(intptr_t handle);
// Closes one handle; the others stay valid.
void NativeThreadClose(intptr_t handle);
// True when the thread has finished, waiting for it up to the time. A wait
// on the caller's own handle answers false at once instead of waiting for
// itself.
[[nodiscard]] bool NativeThreadWait(intptr_t handle, int32_t milliseconds);
// The thread's exit code, NativeStillActive while it runs.
uint32_t NativeThreadExitCode(intptr_t handle);
// Asks the thread to end with the exit code; false when it has finished or
// was asked already. Best effort: the request takes effect only when the
// thread sleeps in NativeSleep (at once when it sleeps there now, else at its
// next sleep); it then ends as by NativeThreadExitCurrent. A thread that never
// sleeps there runs on.
[[nodiscard]] bool NativeThreadTerminate(intptr_t handle, uint32_t code);
// Ends the calling thread with the exit code. Its stack is unwound, so
// destructors run; nothing else after the call does.
[[noreturn]] void NativeThreadExitCurrent(uint32_t code);

// The kernel's id of the calling thread; never 0.
int32_t NativeThreadCurrentId();

// Sleeps for the milliseconds (a negative count sleeps without end), going
// on after signals. A thread started by NativeThreadStart that is asked to
// terminate ends here.
void NativeSleep(int32_t milliseconds);
// Gives up the rest of the time slice; 0.
[[nodiscard]] int NativeYield();

} // namespace Sorrel::Platform::Native
