#include "sorrel/platform/native/native_file.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

namespace Sorrel::Platform::Native {

// Sorrel hands the mode on without mapping it.
static_assert(S_IFDIR == 0x4000 && S_IFREG == 0x8000);
static_assert(S_IRUSR == 0x100 && S_IWUSR == 0x80 && S_IXUSR == 0x40);

namespace {

// The zero-terminated copy of a path that every call by name hands to the C
// library. It lives on the stack: a longer path could not be used anyway.
class TerminatedPath {
public:
  // 0 when Text() holds the path, else the error the call answers.
  int Take(const char* path, size_t size) {
    if (size >= sizeof(Buffer))
      return ENAMETOOLONG;
    if (size > 0 && (path == nullptr || memchr(path, 0, size) != nullptr))
      return EINVAL;
    if (size > 0)
      memcpy(Buffer, path, size);
    Buffer[size] = 0;
    return 0;
  }

  const char* Text() const { return Buffer; }

private:
  char Buffer[PATH_MAX];
};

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
