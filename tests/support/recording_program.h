#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace Sorrel::Test {

// A program that records each of its starts and ends at once: a /bin/sh
// script, mode 0755, that writes beside itself (as the files PATH.starts,
// PATH.argv.ID and PATH.fds.ID) its process id, its arguments (argument 0,
// the path it was started by, included) and the targets of its open
// descriptors (as /proc shows them: a path, "socket:[N]", "pipe:[N]", ...),
// one per line. A start is listed once all of it is written.
class RecordingProgram {
public:
  struct Start {
    int Id = 0;
    std::vector<std::string> Arguments;
    std::vector<std::string> Descriptors;
  };

  // Writes the program at the path, whose folder must exist.
  explicit RecordingProgram(std::string path);

  const std::string& Path() const { return Program; }
  // The starts recorded so far, in order.
  std::vector<Start> Starts() const;
  // Waits up to the limit until at least `count` starts are recorded;
  // answers those recorded then.
  std::vector<Start> WaitForStarts(size_t count,
                                   std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
  std::string Program;
};

} // namespace Sorrel::Test
