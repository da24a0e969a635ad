/*
 * Checks that NativePrivateFileWrite makes new files for their owner only, replaces the content of
 * regular files, and refuses paths that are not plain absolute ones. Write passes path and content
 * as pointer and length and hands back 0 or an errno value. ReadFile and Permissions then look at
 * the disk through the standard library, so a result is confirmed independently of the code under
 * test. Each test works in a TemporaryFolder of its own.
 */
#include "sorrel/platform/native/native_private_file.h"

#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace Sorrel::Platform::Native;
using Sorrel::Test::TemporaryFolder;

namespace {

int Write(const std::string& path, const std::string& content) {
  return NativePrivateFileWrite(path.data(), path.size(), content.data(), content.size());
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The mask keeps the nine permission bits, so the result compares directly with an octal mode such
// as 0600.
unsigned Permissions(const std::string& path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777u;
}

} // namespace

TEST(NativePrivateFile, MakesANewFileForItsOwnerAndReplacesARegularFileWhole) {
  TemporaryFolder folder;
  const std::string fresh = folder / "fresh";
  ASSERT_EQ(Write(fresh, "token"), 0);
  EXPECT_EQ(ReadFile(fresh), "token");
  EXPECT_EQ(Permissions(fresh), 0600u);

  const std::string existing = folder.Write("existing", "a longer content than the token");
  // A mode other than the 0600 of a new file shows that replacing keeps the permissions already
  // there.
  std::filesystem::permissions(existing, std::filesystem::perms(0640));
  ASSERT_EQ(Write(existing, "token"), 0);
  EXPECT_EQ(ReadFile(existing), "token");
  EXPECT_EQ(Permissions(existing), 0640u);

  ASSERT_EQ(Write(existing, ""), 0);
  EXPECT_EQ(ReadFile(existing), "");
  // Only the given characters name the file.
  const std::string longer = fresh + "-and-more";
  ASSERT_EQ(NativePrivateFileWrite(longer.data(), fresh.size(), "new", 3), 0);
  EXPECT_EQ(ReadFile(fresh), "new");
}

TEST(NativePrivateFile, RefusesPathsThatCouldLeadElsewhereAndLeavesWhatStandsThere) {
  TemporaryFolder folder;
  const std::string victim = folder.Write("victim", "precious");
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_symlink(victim, folder / "link");
  // Nobody reads from this pipe, so a non-blocking open for writing fails with ENXIO, where a
  // blocking one would hang the test.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);

  struct Case {
    std::string Path;
    int Error;
  } cases[] = {
      {"victim", EINVAL},
      {"./victim", EINVAL},
      {folder / "sub/../victim", EINVAL},
      {folder / "./victim", EINVAL},
      {folder / "sub/..", EINVAL},
      {folder / "link", ELOOP},
      {folder / "missing/token", ENOENT},
      {folder / "sub", EISDIR},
      {folder / "pipe", ENXIO},
      {"/dev/null", EINVAL},
      {victim + std::string(1, '\0') + "x", EINVAL},
      {"", EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(Write(c.Path, "token"), c.Error);
  }
  // A refusal must also come before any change: the victim is not truncated, no folder is made and
  // the link is not replaced.
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
  // Names that only look like dots are ordinary names.
  EXPECT_EQ(Write(folder / "sub/..token", "a"), 0);
  EXPECT_EQ(Write(folder / "sub/.t", "b"), 0);
}
