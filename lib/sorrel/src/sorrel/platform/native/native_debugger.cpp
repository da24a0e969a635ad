/*
 * Looks for a tracer in the process status and raises a trap only when there is one, because an
 * unhandled SIGTRAP ends the process.
 */
#include "sorrel/platform/native/native_debugger.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

namespace Sorrel::Platform::Native {

bool NativeDebuggerAttached() {
  // The kernel names the tracer of the process in its status.
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status)
    return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof(line), status)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      long tracer = 0;
      // Reads past the 10 characters of the label: 0 means no tracer, while 4321 would be the
      // tracer's process id.
      attached = std::sscanf(line + 10, "%ld", &tracer) == 1 && tracer != 0;
      break;
    }
  }
  std::fclose(status);
  return attached;
}

void NativeDebuggerBreak() {
  if (NativeDebuggerAttached())
    raise(SIGTRAP);
}

} // namespace Sorrel::Platform::Native
