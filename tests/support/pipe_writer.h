#pragma once

#include <string>
#include <thread>

namespace Sorrel::Test {

// A named pipe (FIFO) whose one writer writes the bytes and closes its end.
// Opening the writing end waits for a reader, so the writer runs on a thread
// of its own beside the read under test; the destructor waits for it. The
// test's time limit bounds a reader that never opens, or never sees the end.
class PipeWriter {
public:
  // Makes the pipe at the path (whose folder must exist) and starts the
  // writer; a pipe that cannot be made fails the test.
  PipeWriter(std::string path, std::string bytes);
  ~PipeWriter();
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

private:
  std::string Path;
  std::string Bytes;
  std::thread Writer;
};

} // namespace Sorrel::Test
