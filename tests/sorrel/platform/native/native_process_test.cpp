/*
 * Checks starting and reaping child processes and reading environment variables through the native
 * layer. Calls answer 0 or an errno value and put their result in a reference argument. Text goes
 * in as pointer and length, which lets the tests pass embedded nulls and names that are not
 * terminated where they end.
 */
#include "sorrel/platform/native/native_process.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>

#include <string>
#include <vector>

using namespace Sorrel::Platform::Native;

namespace {

// The texts only point into `arguments`, which outlives the call.
int Start(const std::string& path, const std::vector<std::string>& arguments, int32_t& id) {
  std::vector<NativeText> texts;
  for (const std::string& argument : arguments)
    texts.push_back({argument.data(), argument.size()});
  return NativeProcessStart(path.data(), path.size(), texts.data(), texts.size(), id);
}

} // namespace

TEST(NativeProcess, AWaitReapsTheChildAndTellsHowItEnded) {
  struct Case {
    std::string Script;
    int32_t Code;
  };
  // In the second script the shell kills itself with signal 9, and a death by signal is told as
  // 128 plus its number, here 137.
  for (const Case& test : {Case{"exit 3", 3}, Case{"kill -9 $$", 128 + 9}}) {
    int32_t id = 0;
    ASSERT_EQ(Start("/bin/sh", {"sh", "-c", test.Script}, id), 0);
    ASSERT_GT(id, 0);
    int32_t code = -1;
    EXPECT_EQ(NativeProcessWait(id, code), 0);
    EXPECT_EQ(code, test.Code) << test.Script;
    EXPECT_EQ(NativeProcessWait(id, code), ECHILD) << "reaped once";
  }
}

TEST(NativeProcess, AStartThatCannotBeMadeAnswersItsErrorAndNoId) {
  // Starts at 7 so that the 0 below shows a failed start resets the id.
  int32_t id = 7;
  EXPECT_EQ(Start("/nonexistent/program", {"program"}, id), ENOENT);
  EXPECT_EQ(id, 0);
  // The explicit length 3 keeps the null inside the string; without it the argument would be just
  // "s".
  EXPECT_EQ(Start("/bin/sh", {std::string("s\0h", 3)}, id), EINVAL);
  EXPECT_EQ(Start(std::string("/bin\0/sh", 8), {"sh"}, id), EINVAL);
  EXPECT_EQ(id, 0);
}

TEST(NativeEnvironment, ReadsOneVariableByItsExactName) {
  setenv("SORREL_NATIVE_VALUE", "abc", 1);
  unsetenv("SORREL_NATIVE");
  // Only the first 19 characters are the name, so a read that ran on to the terminator would look
  // for something else.
  const std::string name = "SORREL_NATIVE_VALUE=trailing";
  const size_t size = std::string("SORREL_NATIVE_VALUE").size();
  char buffer[8] = {};
  size_t length = 0;

  // "abc" needs four bytes with its terminator: three give ERANGE and four succeed, with the
  // length 3 told both times.
  EXPECT_EQ(NativeEnvironmentRead(name.data(), size, buffer, 3, length), ERANGE);
  EXPECT_EQ(length, 3u) << "the room it needs, less the terminator";
  EXPECT_EQ(buffer[0], 0) << "nothing copied";
  EXPECT_EQ(NativeEnvironmentRead(name.data(), size, buffer, 4, length), 0);
  EXPECT_EQ(std::string(buffer), "abc");
  EXPECT_EQ(length, 3u);

  EXPECT_EQ(NativeEnvironmentRead("SORREL_NATIVE", 13, buffer, 8, length), ENOENT)
      << "a prefix of a set name";
  EXPECT_EQ(NativeEnvironmentRead("sorrel_native_value", size, buffer, 8, length), ENOENT);
  // With its full size the name contains "=", which no variable name can hold, so the answer is
  // EINVAL rather than ENOENT.
  EXPECT_EQ(NativeEnvironmentRead(name.data(), name.size(), buffer, 8, length), EINVAL);
  EXPECT_EQ(NativeEnvironmentRead("", 0, buffer, 8, length), EINVAL);
  unsetenv("SORREL_NATIVE_VALUE");
}
