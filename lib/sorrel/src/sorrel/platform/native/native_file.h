#pragma once

// Files on POSIX, behind Sorrel's file status. Nothing here knows Sorrel's
// types; every operation answers 0 or the platform's error number (errno),
// and a caller that ignores it does not compile.
//
// Paths are given as (data, size): the characters need no terminator, and
// each call hands the C library a zero-terminated copy of exactly those
// characters. A path that holds a zero byte would name a different, shorter
// path there, so it is refused with EINVAL; one of PATH_MAX bytes or more is
// refused with ENAMETOOLONG before the system sees it. Backslashes and dots
// are passed on as they stand.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Sorrel::Platform::Native {

// The C library's status record, full width. The mode bits have the values
// the rest of Sorrel documents: 0x4000 folder, 0x8000 regular file, 0x100
// owner read, 0x80 owner write, 0x40 owner execute.
struct NativeFileStatus {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint32_t Mode = 0;
  uint64_t Links = 0;
  uint32_t User = 0;
  uint32_t Group = 0;
  uint64_t Rdev = 0;
  int64_t Size = 0;
  // Seconds since 1970-01-01 00:00 UTC.
  int64_t Accessed = 0;
  int64_t Modified = 0;
  // The change time of the file's status (the inode), not its creation.
  int64_t Changed = 0;
};

// The status of the file or folder a path names, following symbolic links.
// The record is zeroed first, so it stays zeroed on failure.
[[nodiscard]] int NativeFileStatusOf(const char* path, size_t size, NativeFileStatus& status);

// The status of the file an open C stream reads or writes; EBADF for a null
// stream or one without a descriptor. Zeroed first, as above.
[[nodiscard]] int NativeFileStatusOfStream(std::FILE* stream, NativeFileStatus& status);

} // namespace Sorrel::Platform::Native
