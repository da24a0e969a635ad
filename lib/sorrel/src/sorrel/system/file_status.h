#pragma once

// FileStatus: whether a path names a file or folder, and what it is.
//
// A plain record, copied by value, filled from the C library's status call on
// a path or on an open stream (sorrel/platform/native/native_file.h). A
// zeroed record (every member 0 or false) means that there is no such file;
// it is what every failure yields, and nothing is logged here.
//
// The members keep the widths of the record the rest of the system was
// written for; the platform's wider values are cut to them: Device, Inode,
// Rdev, Links, User and Group keep their low bits, and a Size beyond the
// 32-bit range reads as the largest 32-bit size.

#include <cstdint>

namespace Sorrel::Platform::Native {
struct NativeFileStatus;
} // namespace Sorrel::Platform::Native

namespace Sorrel::System {

class Sequence;

class FileStatus {
public:
  // The device that holds the file.
  uint32_t Device = 0;
  // The file's index number on its device.
  uint16_t Inode = 0;
  // File type and permission bits: 0x4000 folder, 0x8000 regular file,
  // 0x100 owner read, 0x80 owner write, 0x40 owner execute.
  uint16_t Mode = 0;
  int16_t Links = 0;
  // Owner and group ids.
  int16_t User = 0;
  int16_t Group = 0;
  // The device a special file stands for.
  uint32_t Rdev = 0;
  // The size in bytes.
  int32_t Size = 0;
  // Last access, last modification and last change of the file's status,
  // in seconds since 1970-01-01 00:00 UTC.
  int64_t Accessed = 0;
  int64_t Modified = 0;
  int64_t Changed = 0;
  // True when the file or folder exists (see Assign for the rule).
  bool Exists = false;

  // Zeroed.
  FileStatus() = default;
  // The status of a path: zeroed, then Construct.
  explicit FileStatus(const char* path);
  explicit FileStatus(const Sequence& path);
  FileStatus(const char* data, int size);
  // Zeroed, Exists set to `exists`, then Assign: the form for a status the
  // caller read itself, such as that of an open stream.
  FileStatus(const Platform::Native::NativeFileStatus& status, bool exists);

  // The status of exactly the characters (data, size): Exists tells whether
  // the status call succeeded, and the record it returned is assigned. Null
  // data or a size of 0 or less changes nothing.
  void Construct(const char* data, int size);
  // Copies every field of the platform's record into its namesake, then
  // turns Exists on (never off) when Size is above 0, or when Modified and
  // Mode are both non-zero.
  void Assign(const Platform::Native::NativeFileStatus& status);
  // Zeroes the record.
  void Clear() { *this = FileStatus(); }
};

} // namespace Sorrel::System
