#include "sorrel/platform/native/native_failure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Sorrel::Platform::Native {

void NativeAbort(const char* what, int error) {
  if (error == 0) {
    std::fprintf(stderr, "Sorrel: %s; stopping.\n", what);
  } else {
    char text[128];
    // The GNU form: it answers the text, in the buffer or elsewhere.
    const char* reason = strerror_r(error, text, sizeof(text));
    std::fprintf(stderr, "Sorrel: %s failed with error %d (%s); stopping.\n", what, error, reason);
  }
  std::abort();
}

} // namespace Sorrel::Platform::Native
