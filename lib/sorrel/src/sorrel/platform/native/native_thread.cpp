#include "sorrel/platform/native/native_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Sorrel::Platform::Native {

int32_t NativeThreadCurrentId() {
  thread_local const int32_t id = static_cast<int32_t>(syscall(SYS_gettid));
  return id;
}

} // namespace Sorrel::Platform::Native
