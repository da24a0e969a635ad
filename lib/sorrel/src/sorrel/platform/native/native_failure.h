#pragma once

// What the native layer does with a platform failure that cannot happen in a
// correct program: unlocking a lock the caller holds, destroying an idle one,
// waking a condition, reading a clock. Such a failure means the process is
// already broken (a lock used after its destruction, say), so the layer stops
// it with a message rather than run on unguarded. Failures that can happen
// (no memory for a mutex, no room for a thread) are returned instead.

namespace Sorrel::Platform::Native {

// Writes one line naming what failed, with the platform's error number and
// text when the error is not 0, to the error stream, then aborts.
[[noreturn]] void NativeAbort(const char* what, int error);

// NativeAbort unless the platform's result is 0.
inline void NativeCheck(int result, const char* what) {
  if (result != 0)
    NativeAbort(what, result);
}

} // namespace Sorrel::Platform::Native
