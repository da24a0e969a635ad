#pragma once

// The zero-terminated copy of a path that every native call by name hands to
// the C library. Sorrel gives paths as (data, size); the copy holds exactly
// those characters. It lives on the stack: a path of PATH_MAX bytes or more
// could not be used anyway.

#include <errno.h>
#include <limits.h>
#include <string.h>

#include <cstddef>

namespace Sorrel::Platform::Native {

class TerminatedPath {
public:
  // 0 when Text() holds the path; ENAMETOOLONG for one of PATH_MAX bytes or
  // more, EINVAL for one that holds a zero byte (the C library would see a
  // different, shorter path) or null data with a size.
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

} // namespace Sorrel::Platform::Native
