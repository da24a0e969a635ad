/*
 * Cuts the platform's status record down to the narrower fields kept here. The path constructors
 * lead to Construct, which makes the status call and hands the answer to Assign; the constructor
 * from a ready record goes to Assign directly.
 */
#include "sorrel/system/file_status.h"

#include "sorrel/platform/native/native_file.h"
#include "sorrel/system/sequence.h"

namespace Sorrel::System {

using Platform::Native::NativeFileStatus;

FileStatus::FileStatus(const char* path) { Construct(path, Sequences::Length(path)); }

FileStatus::FileStatus(const Sequence& path) { Construct(path.Data, path.Size); }

FileStatus::FileStatus(const char* data, int size) { Construct(data, size); }

FileStatus::FileStatus(const NativeFileStatus& status, bool exists) : Exists(exists) { Assign(status); }

void FileStatus::Construct(const char* data, int size) {
  if (data == nullptr || size <= 0)
    return;
  NativeFileStatus status;
  // Set before Assign, which can only turn Exists on: an empty file whose status call succeeded
  // still exists.
  Exists = Platform::Native::NativeFileStatusOf(data, static_cast<size_t>(size), status) == 0;
  Assign(status);
}

void FileStatus::Assign(const NativeFileStatus& status) {
  Device = static_cast<uint32_t>(status.Device);
  Inode = static_cast<uint16_t>(status.Inode);
  Mode = static_cast<uint16_t>(status.Mode);
  Links = static_cast<int16_t>(status.Links);
  User = static_cast<int16_t>(status.User);
  Group = static_cast<int16_t>(status.Group);
  Rdev = static_cast<uint32_t>(status.Rdev);
  // Capped, not cut: a 3 GiB file reads as 2147483647, where a plain cast would turn negative and
  // fail the Size test below.
  Size = status.Size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(status.Size);
  Accessed = status.Accessed;
  Modified = status.Modified;
  Changed = status.Changed;
  if (Size > 0 || (Modified != 0 && Mode != 0))
    Exists = true;
}

} // namespace Sorrel::System
