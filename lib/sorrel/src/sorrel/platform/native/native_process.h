#pragma once

// Processes and the environment on POSIX. Nothing here knows Sorrel's types;
// every operation answers 0 or the platform's error number (errno), and a
// caller that ignores it does not compile.
//
// Texts are given as (data, size): the characters need no terminator, and
// each call hands the C library a zero-terminated copy of exactly those
// characters. A text that holds a zero byte would be read there as a
// different, shorter one, so it is refused with EINVAL.

#include <cstddef>
#include <cstdint>

namespace Sorrel::Platform::Native {

// One text of an argument list.
struct NativeText {
  const char* Data = nullptr;
  size_t Size = 0;
};

// Starts the program at the path (taken as it stands: no search of PATH; see
// native_path.h for the path's limits) with the arguments, argument 0
// included, the caller's environment and its current folder. The new
// process keeps only descriptors 0, 1 and 2: every other descriptor, close-on-
// exec or not, is closed in it before the program runs. Sets id to the new
// process's id. The process is the caller's child until it is waited for
// (NativeProcessWait): until then it stays behind as a zombie once it ends.
[[nodiscard]] int NativeProcessStart(const char* path, size_t size, const NativeText* arguments,
                                     size_t count, int32_t& id);

// Waits without limit for the child process of that id to end, and reaps
// it. Sets code to its exit status (0 to 255), or to 128 plus the number of
// the signal that ended it, as a shell reports it. ECHILD when there is no
// such child (someone else has reaped it already).
[[nodiscard]] int NativeProcessWait(int32_t id, int32_t& code);

// Copies the value of the environment variable of that name (exactly that
// case) into the buffer, zero-terminated, and sets length to the value's
// length without the terminator. ERANGE, with length set and nothing copied,
// when the buffer holds fewer than length + 1 bytes (the caller tries a
// larger one); ENOENT when no such variable is set; EINVAL for an empty name
// or one that holds "=" or a zero byte.
[[nodiscard]] int NativeEnvironmentRead(const char* name, size_t size, char* buffer,
                                        size_t room, size_t& length);

} // namespace Sorrel::Platform::Native
