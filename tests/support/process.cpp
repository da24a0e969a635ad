/*
 * Starts child programs with their streams on pipes, gathers what they write within a time limit,
 * and measures this process's own threads and heap. Spawn builds the pipes and returns the child's
 * id; the start functions choose which streams it connects. The id and descriptors then go to
 * FinishProgram, which reads to the end, closes what it was given and reaps the child. RunProgram
 * does both steps in one call.
 */
#include "support/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtimes define it; g++ ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

extern char** environ;

namespace Sorrel::Test {

int ThreadCount() {
  std::ifstream status("/proc/self/status");
  // The eight characters of "Threads:" are cut off, and stoi skips the blank space before the
  // number.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0)
      return std::stoi(line.substr(8));
  return -1;
}

long HeapBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  // Every arena's blocks in use, and those mapped on their own.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

namespace {

// Starts the program with its standard output into a new pipe, its error
// stream into a second pipe (errors not null) or /dev/null (quiet), and its
// standard input from a third pipe (input not null).
int Spawn(const std::vector<std::string>& arguments, bool quiet, int& output, int* errors,
          int* input) {
  // Set before anything can fail, so a failed start leaves -1 and not an old descriptor.
  output = -1;
  if (errors != nullptr)
    *errors = -1;
  if (input != nullptr)
    *input = -1;
  int pipe[2];
  int errorPipe[2] = {-1, -1};
  int inputPipe[2] = {-1, -1};
  // Close-on-exec keeps these ends out of the child, and out of other programs started meanwhile.
  // A stray copy of the writing end would hold the output open after the child has ended.
  if (pipe2(pipe, O_CLOEXEC) != 0)
    return -1;
  if ((errors != nullptr && pipe2(errorPipe, O_CLOEXEC) != 0) ||
      (input != nullptr && pipe2(inputPipe, O_CLOEXEC) != 0)) {
    // The input pipe is made last, so when this branch runs it has no ends to close.
    for (const int end : {pipe[0], pipe[1], errorPipe[0], errorPipe[1]})
      if (end >= 0)
        close(end);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy that dup2 makes at 1 lacks close-on-exec, so it survives into the program while the
  // original does not.
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  if (errors != nullptr)
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
  else if (quiet)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (input != nullptr)
    posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  // The array must end in a null pointer. The pointers before it borrow the strings of arguments,
  // which outlive the call.
  argv.push_back(nullptr);
  pid_t child = -1;
  // Searches PATH for a name without a slash, and returns an error number instead of setting
  // errno.
  const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies by now. If this process kept a writing end, its reads would never
  // see the end of the output.
  close(pipe[1]);
  if (errors != nullptr)
    close(errorPipe[1]);
  if (input != nullptr)
    close(inputPipe[0]);
  if (failed != 0) {
    for (const int end : {pipe[0], errorPipe[0], inputPipe[1]})
      if (end >= 0)
        close(end);
    return -1;
  }
  output = pipe[0];
  if (errors != nullptr)
    *errors = errorPipe[0];
  if (input != nullptr)
    *input = inputPipe[1];
  return child;
}

} // namespace

int StartProgram(const std::vector<std::string>& arguments, bool quiet, int& output) {
  return Spawn(arguments, quiet, output, nullptr, nullptr);
}

int StartProgram(const std::vector<std::string>& arguments, int& output, int& errors) {
  return Spawn(arguments, false, output, &errors, nullptr);
}

int StartProgramWithInput(const std::vector<std::string>& arguments, bool quiet, int& input,
                          int& output) {
  return Spawn(arguments, quiet, output, nullptr, &input);
}

ProgramRun RunProgram(const std::vector<std::string>& arguments, int milliseconds) {
  int output = -1;
  const int child = StartProgram(arguments, true, output);
  return child < 0 ? ProgramRun() : FinishProgram(child, output, milliseconds);
}

ProgramRun FinishProgram(int child, int output, int milliseconds) {
  return FinishProgram(child, output, -1, milliseconds);
}

// Reads both pipes in one loop, so that a child filling one of them is not stuck while this side
// waits on the other. The deadline covers the whole reading, not each wait.
ProgramRun FinishProgram(int child, int output, int errors, int milliseconds) {
  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  bool late = false;
  // The pipes still open; poll skips a negative descriptor.
  pollfd pipes[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
  std::string* texts[2] = {&run.Output, &run.Errors};
  while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without limit, so no time left counts as a timeout
    // of its own. Whole milliseconds are used: half a millisecond left is already 0.
    const int polled = left.count() > 0 ? poll(pipes, 2, static_cast<int>(left.count())) : 0;
    // After a signal the time left is worked out again, so interruptions do not extend the
    // deadline.
    if (polled < 0 && errno == EINTR)
      continue;
    if (polled <= 0) {
      late = true;
      break;
    }
    for (int index = 0; index < 2; ++index) {
      // Tests for any event, not just POLLIN: a closed far end may show as a hang-up alone, and
      // the read that follows then returns 0 and retires the pipe.
      if (pipes[index].fd < 0 || pipes[index].revents == 0)
        continue;
      char buffer[65536];
      const ssize_t count = read(pipes[index].fd, buffer, sizeof buffer);
      if (count <= 0) {
        close(pipes[index].fd);
        pipes[index].fd = -1;
      } else {
        texts[index]->append(buffer, static_cast<size_t>(count));
      }
    }
  }
  for (const pollfd& pipe : pipes)
    if (pipe.fd >= 0)
      close(pipe.fd);
  // Must come before the wait, which would otherwise last as long as the late child does.
  if (late)
    kill(child, SIGKILL);
  int status = 0;
  // Reaps the child even after a kill, so no zombie is left; a signal merely restarts the wait.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with code 3 gives 3. A late child, or one ended by a signal, leaves Status at its
  // initial value, though the text read so far is kept.
  if (!late && WIFEXITED(status))
    run.Status = WEXITSTATUS(status);
  return run;
}

} // namespace Sorrel::Test
