#include "sorrel/platform/native/native_file.h"

#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <limits.h>

#include <cstdio>
#include <string>

using namespace Sorrel::Platform::Native;
using Sorrel::Test::TemporaryFolder;

namespace {

int StatusOf(const std::string& path, NativeFileStatus& status) {
  return NativeFileStatusOf(path.data(), path.size(), status);
}

bool IsZeroed(const NativeFileStatus& status) {
  return status.Device == 0 && status.Inode == 0 && status.Mode == 0 && status.Links == 0 &&
         status.User == 0 && status.Group == 0 && status.Rdev == 0 && status.Size == 0 &&
         status.Accessed == 0 && status.Modified == 0 && status.Changed == 0;
}

} // namespace

TEST(NativeFileStatus, FoldersFilesAndMissingPaths) {
  TemporaryFolder folder;
  const std::string file = folder.Write("five", "12345");
  NativeFileStatus status;

  ASSERT_EQ(StatusOf(folder.Path(), status), 0);
  EXPECT_EQ(status.Mode & 0xF000u, 0x4000u);
  EXPECT_GT(status.Links, 0u);

  ASSERT_EQ(StatusOf(file, status), 0);
  EXPECT_EQ(status.Mode & 0xF000u, 0x8000u);
  EXPECT_EQ(status.Size, 5);
  EXPECT_GT(status.Modified, 0);

  EXPECT_EQ(StatusOf(folder / "missing", status), ENOENT);
  EXPECT_TRUE(IsZeroed(status)) << "a failure leaves no trace of the last status";
}

TEST(NativeFileStatus, TakesExactlyTheGivenCharacters) {
  TemporaryFolder folder;
  const std::string file = folder.Write("name", "x");
  const std::string longer = file + "-and-more";
  NativeFileStatus status;
  EXPECT_EQ(NativeFileStatusOf(longer.data(), file.size(), status), 0);
  EXPECT_EQ(status.Size, 1);
  EXPECT_EQ(NativeFileStatusOf(file.data(), file.size() - 1, status), ENOENT);

  const std::string zero = file + std::string(1, '\0') + "x";
  EXPECT_EQ(StatusOf(zero, status), EINVAL) << "the C library would see only the part before the zero";
  EXPECT_EQ(NativeFileStatusOf(file.data(), 0, status), ENOENT);
  EXPECT_EQ(StatusOf(std::string(PATH_MAX, 'a'), status), ENAMETOOLONG);
  EXPECT_TRUE(IsZeroed(status));
}

TEST(NativeFileStatus, StatusOfAnOpenStream) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite("abc", 1, 3, stream), 3u);
  ASSERT_EQ(std::fflush(stream), 0);
  NativeFileStatus status;
  EXPECT_EQ(NativeFileStatusOfStream(stream, status), 0);
  EXPECT_EQ(status.Size, 3);
  EXPECT_EQ(status.Mode & 0xF000u, 0x8000u);
  std::fclose(stream);

  EXPECT_EQ(NativeFileStatusOfStream(nullptr, status), EBADF);
  EXPECT_TRUE(IsZeroed(status));
}
