/*
 * Takes a named lock by trying a non-blocking flock on a file again and again until it succeeds or
 * the limit passes.
 */
#include "support/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace Sorrel::Test {

MachineLock::MachineLock(const std::string& name, std::chrono::milliseconds limit) {
  // Not TMPDIR, which may differ from one process to the next.
  const std::string path = "/tmp/" + name + ".lock";
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tried before the deadline is looked at, so a limit of zero still makes one attempt.
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      Descriptor = descriptor;
      return;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Descriptor stays -1, so the destructor has nothing to close.
  close(descriptor);
}

MachineLock::~MachineLock() {
  if (Descriptor >= 0)
    close(Descriptor);
}

} // namespace Sorrel::Test
