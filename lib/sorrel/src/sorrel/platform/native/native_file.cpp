#include "sorrel/platform/native/native_file.h"

#include "sorrel/platform/native/native_path.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

namespace Sorrel::Platform::Native {

// Sorrel hands the mode on without mapping it.
static_assert(S_IFDIR == 0x4000 && S_IFREG == 0x8000);
static_assert(S_IRUSR == 0x100 && S_IWUSR == 0x80 && S_IXUSR == 0x40);

namespace {

NativeFileStatus Record(const struct stat& status) {
  NativeFileStatus record;
  record.Device = status.st_dev;
  record.Inode = status.st_ino;
  record.Mode = status.st_mode;
  record.Links = status.st_nlink;
  record.User = status.st_uid;
  record.Group = status.st_gid;
  record.Rdev = status.st_rdev;
  record.Size = status.st_size;
  record.Accessed = status.st_atim.tv_sec;
  record.Modified = status.st_mtim.tv_sec;
  record.Changed = status.st_ctim.tv_sec;
  return record;
}

} // namespace

int NativeFileStatusOf(const char* path, size_t size, NativeFileStatus& status) {
  status = NativeFileStatus();
  TerminatedPath name;
  if (const int error = name.Take(path, size))
    return error;
  struct stat result {};
  if (stat(name.Text(), &result) != 0)
    return errno;
  status = Record(result);
  return 0;
}

int NativeFileStatusOfStream(std::FILE* stream, NativeFileStatus& status) {
  status = NativeFileStatus();
  if (stream == nullptr)
    return EBADF;
  const int descriptor = fileno(stream);
  if (descriptor < 0)
    return errno;
  struct stat result {};
  if (fstat(descriptor, &result) != 0)
    return errno;
  status = Record(result);
  return 0;
}

} // namespace Sorrel::Platform::Native
