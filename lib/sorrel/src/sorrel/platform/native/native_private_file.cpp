#include "sorrel/platform/native/native_private_file.h"

#include "sorrel/platform/native/native_path.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sorrel::Platform::Native {

namespace {

// True when the path is absolute and none of its components is "." or "..".
bool IsPlain(const char* path, size_t size) {
  if (size == 0 || path[0] != '/')
    return false;
  for (size_t start = 1; start <= size;) {
    const char* slash = static_cast<const char*>(memchr(path + start, '/', size - start));
    const size_t end = slash ? static_cast<size_t>(slash - path) : size;
    const size_t length = end - start;
    if ((length == 1 || length == 2) && memcmp(path + start, "..", length) == 0)
      return false;
    start = end + 1;
  }
  return true;
}

int WriteAll(int descriptor, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

// Writes into the open file, when it is a regular file; 0 or the error.
int Fill(int descriptor, const void* data, size_t size) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0)
    return errno;
  if (!S_ISREG(status.st_mode))
    return EINVAL;
  if (ftruncate(descriptor, 0) != 0)
    return errno;
  return WriteAll(descriptor, static_cast<const char*>(data), size);
}

} // namespace

int NativePrivateFileWrite(const char* path, size_t pathSize, const void* data, size_t size) {
  TerminatedPath name;
  if (const int error = name.Take(path, pathSize))
    return error;
  if (!IsPlain(name.Text(), pathSize) || (size > 0 && data == nullptr))
    return EINVAL;
  // Not truncated on open: what stands there is looked at first. Opening
  // does not block on a pipe without a reader (ENXIO) and takes no terminal
  // as the controlling one.
  const int descriptor = open(name.Text(),
                              O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                              S_IRUSR | S_IWUSR);
  if (descriptor < 0)
    return errno;
  const int error = Fill(descriptor, data, size);
  if (close(descriptor) != 0 && error == 0)
    return errno;
  return error;
}

} // namespace Sorrel::Platform::Native
