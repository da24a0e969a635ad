/*
 * Makes a named pipe and fills it from a thread, since opening it for writing blocks until a
 * reader comes.
 */
#include "support/pipe_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace Sorrel::Test {

PipeWriter::PipeWriter(std::string path, std::string bytes) : Path(std::move(path)), Bytes(std::move(bytes)) {
  if (mkfifo(Path.c_str(), 0600) != 0) {
    ADD_FAILURE() << "no pipe at " << Path;
    // Writer then has no thread, and the destructor skips the join.
    return;
  }
  Writer = std::thread([this] {
    const int descriptor = open(Path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(write(descriptor, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
    close(descriptor);
  });
}

PipeWriter::~PipeWriter() {
  if (Writer.joinable())
    Writer.join();
}

} // namespace Sorrel::Test
