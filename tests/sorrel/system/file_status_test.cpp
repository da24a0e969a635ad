/*
 * Checks how a path or a native status record becomes a FileStatus. Some tests make real entries
 * in a temporary folder and set their permissions and times first, so that exact values can be
 * expected. Others fill a NativeFileStatus by hand to reach sizes and combinations that are
 * awkward to produce on disk. IsZeroed describes the result expected when no file is found.
 */
#include "sorrel/system/file_status.h"

#include "sorrel/platform/native/native_file.h"

#include "sorrel/system/string.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <string>

using namespace Sorrel::System;
using Sorrel::Platform::Native::NativeFileStatus;
using Sorrel::Test::TemporaryFolder;

namespace {

bool IsZeroed(const FileStatus& status) {
  return status.Device == 0 && status.Inode == 0 && status.Mode == 0 && status.Links == 0 &&
         status.User == 0 && status.Group == 0 && status.Rdev == 0 && status.Size == 0 &&
         status.Accessed == 0 && status.Modified == 0 && status.Changed == 0 && !status.Exists;
}

void SetModified(const std::string& path, long long seconds) {
  using namespace std::chrono;
  // The file clock may count from another epoch than 1970, so the Unix seconds are converted
  // before they are set.
  std::filesystem::last_write_time(path, file_clock::from_sys(sys_seconds(std::chrono::seconds(seconds))));
}

} // namespace

TEST(FileStatus, FoldersAndFiles) {
  TemporaryFolder folder;
  const FileStatus status(folder.Path().c_str());
  EXPECT_TRUE(status.Exists);
  // 0x4000 is the directory bit of a POSIX mode. It is tested alone because the permission bits of
  // the temporary folder are not fixed here.
  EXPECT_EQ(status.Mode & 0x4000, 0x4000);

  const std::string path = folder.Write("three", "abc");
  // Setting the permissions makes the exact mode below possible: regular file 0x8000, owner read
  // 0x100, owner write 0x80. Otherwise the umask of the process would have a say.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  SetModified(path, 1000000000);
  const FileStatus file(String(path.c_str()));
  EXPECT_TRUE(file.Exists);
  EXPECT_EQ(file.Mode, 0x8000 | 0x100 | 0x80);
  EXPECT_EQ(file.Size, 3);
  EXPECT_EQ(file.Modified, 1000000000);
  // The change time is set by the system and can't be chosen, so it is just required to be
  // positive.
  EXPECT_GT(file.Changed, 0);
  EXPECT_GT(file.Links, 0);
}

TEST(FileStatus, NoSuchPathGivesAZeroedRecord) {
  TemporaryFolder folder;
  const std::string missing = folder / "missing";
  // Read as a C string this path would end at the zero byte and name the existing folder. It is
  // passed with its full length so that the byte counts.
  const std::string zero = folder.Path() + std::string(1, '\0') + "x";
  EXPECT_TRUE(IsZeroed(FileStatus(missing.c_str())));
  EXPECT_TRUE(IsZeroed(FileStatus(static_cast<const char*>(nullptr))));
  EXPECT_TRUE(IsZeroed(FileStatus(String())));
  EXPECT_TRUE(IsZeroed(FileStatus(folder.Path().c_str(), 0)));
  EXPECT_TRUE(IsZeroed(FileStatus(folder.Path().c_str(), -1)));
  EXPECT_TRUE(IsZeroed(FileStatus(zero.data(), static_cast<int>(zero.size()))))
      << "a path with a zero byte in it names no file";
}

TEST(FileStatus, TakesExactlyTheGivenCharacters) {
  TemporaryFolder folder;
  const std::string path = folder.Write("name", "x");
  // Nothing of this longer name was created. Finding a file through it proves that reading stops
  // after the given number of characters and needs no terminator there.
  const std::string longer = path + ".bak";
  const int size = static_cast<int>(path.size());
  EXPECT_TRUE(FileStatus(longer.data(), size).Exists);
  EXPECT_FALSE(FileStatus(path.data(), size - 1).Exists);

  FileStatus status;
  // One record is reused on purpose: length 0 gives a zeroed record, a good path fills it, and
  // Clear empties it again.
  status.Construct(longer.data(), 0);
  EXPECT_TRUE(IsZeroed(status));
  status.Construct(longer.data(), size);
  EXPECT_EQ(status.Size, 1);
  status.Clear();
  EXPECT_TRUE(IsZeroed(status));
}

TEST(FileStatus, AnEmptyFileFromThe1970sExists) {
  TemporaryFolder folder;
  const std::string path = folder.Write("empty", "");
  // Size and time are now both 0, so neither can serve as the sign that the file exists.
  SetModified(path, 0);
  const FileStatus status(path.c_str());
  EXPECT_TRUE(status.Exists);
  EXPECT_EQ(status.Size, 0);
  EXPECT_EQ(status.Modified, 0);
}

TEST(FileStatus, ExistenceRuleOfAGivenRecord) {
  struct Case {
    int64_t Size;
    int64_t Modified;
    uint32_t Mode;
    bool Given, Exists;
  };
  // A record marked as given exists whatever it holds. Otherwise the cases ask for a nonzero size,
  // or for a time and a mode together: time 7 alone is not enough, time 7 with mode 0x8000 is.
  for (const Case& c : {Case{0, 0, 0, false, false}, Case{0, 0, 0, true, true}, Case{5, 0, 0, false, true},
                        Case{0, 7, 0, false, false}, Case{0, 0, 0x8000, false, false},
                        Case{0, 7, 0x8000, false, true}}) {
    NativeFileStatus record;
    record.Size = c.Size;
    record.Modified = c.Modified;
    record.Mode = c.Mode;
    EXPECT_EQ(FileStatus(record, c.Given).Exists, c.Exists)
        << c.Size << " " << c.Modified << " " << c.Mode << " " << c.Given;
  }
}

TEST(FileStatus, WideValuesAreCutToTheRecordsWidths) {
  NativeFileStatus record;
  // Device keeps its low 32 bits, so 0x100000002 becomes 2, and the inode its low 16. User 65534
  // is 0xFFFE, which reads as -2 in a signed 16-bit field. The size is held at the largest value
  // instead of being cut.
  record.Device = 0x100000002u;
  record.Inode = 0x12345u;
  record.Mode = 0x81A4u;
  record.Links = 3;
  record.User = 65534;
  record.Group = 1000;
  record.Size = 3000000000;
  record.Accessed = 4102444800;
  const FileStatus status(record, false);
  EXPECT_EQ(status.Device, 2u);
  EXPECT_EQ(status.Inode, 0x2345u);
  EXPECT_EQ(status.Mode, 0x81A4u);
  EXPECT_EQ(status.Links, 3);
  EXPECT_EQ(status.User, -2);
  EXPECT_EQ(status.Group, 1000);
  EXPECT_EQ(status.Size, INT32_MAX) << "a size beyond 2 GiB must not read as negative";
  EXPECT_EQ(status.Accessed, 4102444800) << "times keep 64 bits";
  EXPECT_TRUE(status.Exists);
}
