/*
 * Starts child processes, reaps them and reads environment variables, turning sized texts into
 * what the C library takes. A start checks the path and the arguments before it allocates, then
 * builds the argument vector and spawns. The id it sets is what the wait passes to waitpid. The
 * environment is the state they share: a child gets a copy, and a read scans it in place.
 */
#include "sorrel/platform/native/native_process.h"

#include "sorrel/platform/native/native_path.h"

#include <errno.h>
#include <spawn.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <new>

namespace Sorrel::Platform::Native {

namespace {

bool IsText(const NativeText& text) {
  return text.Size == 0 || (text.Data != nullptr && memchr(text.Data, 0, text.Size) == nullptr);
}

} // namespace

int NativeProcessStart(const char* path, size_t size, const NativeText* arguments, size_t count,
                       int32_t& id) {
  id = 0;
  TerminatedPath program;
  if (const int error = program.Take(path, size))
    return error;
  if (count > 0 && arguments == nullptr)
    return EINVAL;
  size_t bytes = 0;
  for (size_t index = 0; index < count; ++index) {
    if (!IsText(arguments[index]))
      return EINVAL;
    // The extra byte is the terminator: "ls" and "-l" take 3 + 3 = 6 bytes.
    bytes += arguments[index].Size + 1;
  }
  // The terminated copies side by side in one block, and the vector that
  // points into it, ending in null.
  const std::unique_ptr<char[]> texts(new (std::nothrow) char[bytes > 0 ? bytes : 1]);
  const std::unique_ptr<char*[]> vector(new (std::nothrow) char*[count + 1]);
  if (!texts || !vector)
    return ENOMEM;
  char* next = texts.get();
  for (size_t index = 0; index < count; ++index) {
    if (arguments[index].Size > 0)
      memcpy(next, arguments[index].Data, arguments[index].Size);
    next[arguments[index].Size] = 0;
    vector[index] = next;
    next += arguments[index].Size + 1;
  }
  vector[count] = nullptr;

  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0)
    return error;
  // Descriptors that others opened without close-on-exec (libraries'
  // sockets and pipes) must not reach the child either.
  error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = 0;
  // posix_spawn returns its error instead of setting errno, so the result is kept across the
  // destroy call below.
  if (error == 0)
    error = posix_spawn(&child, program.Text(), &actions, nullptr, vector.get(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0)
    id = child;
  return error;
}

int NativeProcessWait(int32_t id, int32_t& code) {
  code = 0;
  int status = 0;
  while (waitpid(id, &status, 0) < 0) {
    if (errno != EINTR)
      return errno;
  }
  // A child ended by signal 9 gives 137, the same number as a plain exit(137).
  code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return 0;
}

int NativeEnvironmentRead(const char* name, size_t size, char* buffer, size_t room,
                          size_t& length) {
  length = 0;
  if (size == 0 || name == nullptr || memchr(name, 0, size) != nullptr ||
      memchr(name, '=', size) != nullptr)
    return EINVAL;
  // The entries read "NAME=value"; getenv would want a terminated copy of
  // the name, which this reading does without.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // The index is read only after all size characters matched, so it is at most the entry's
    // terminator. "PATH" does not match "PATHS=x": an S stands where "=" must.
    if (strncmp(*entry, name, size) != 0 || (*entry)[size] != '=')
      continue;
    const char* value = *entry + size + 1;
    length = strlen(value);
    if (buffer == nullptr || room < length + 1)
      return ERANGE;
    memcpy(buffer, value, length + 1);
    return 0;
  }
  return ENOENT;
}

} // namespace Sorrel::Platform::Native
