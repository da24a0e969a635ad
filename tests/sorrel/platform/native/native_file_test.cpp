/*
 * Checks thin file and folder calls that take a path as characters plus a size and answer 0 or an
 * errno value. Results come back through reference parameters, and a failed call must clear them,
 * so many tests reuse a variable that still holds an earlier result. Each test builds its files in
 * a temporary folder of its own or uses a temporary stream. PlatformRefusal forces the second way
 * of renaming, and a time limit guards the pipe test, where a wrong open would block.
 */
#include "sorrel/platform/native/native_file.h"

#include "support/pipe_writer.h"
#include "support/platform_refusal.h"
#include "support/temporary_folder.h"
#include "support/time_limit.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

using namespace Sorrel::Platform::Native;
using Sorrel::Test::PlatformRefusal;
using Sorrel::Test::TemporaryFolder;

namespace {

// Passes the size along with the characters, so a zero byte inside the string reaches the call.
int StatusOf(const std::string& path, NativeFileStatus& status) {
  return NativeFileStatusOf(path.data(), path.size(), status);
}

// Compares field by field, so padding between the fields does not matter.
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
  // The mask keeps the file type bits of the mode and drops the permissions: 0x4000 is a folder,
  // 0x8000 a regular file and 0xA000 a symbolic link.
  EXPECT_EQ(status.Mode & 0xF000u, 0x4000u);
  EXPECT_GT(status.Links, 0u);

  ASSERT_EQ(StatusOf(file, status), 0);
  EXPECT_EQ(status.Mode & 0xF000u, 0x8000u);
  EXPECT_EQ(status.Size, 5);
  EXPECT_GT(status.Modified, 0);

  // `status` still holds the values of the five-byte file here, so the zeros can only come from
  // the failing call.
  EXPECT_EQ(StatusOf(folder / "missing", status), ENOENT);
  EXPECT_TRUE(IsZeroed(status)) << "a failure leaves no trace of the last status";
}

TEST(NativeFileStatus, TakesExactlyTheGivenCharacters) {
  TemporaryFolder folder;
  const std::string file = folder.Write("name", "x");
  const std::string longer = file + "-and-more";
  NativeFileStatus status;
  // The characters run on past the given size, and no file has the longer name; reading up to the
  // terminator would miss the file.
  EXPECT_EQ(NativeFileStatusOf(longer.data(), file.size(), status), 0);
  EXPECT_EQ(status.Size, 1);
  EXPECT_EQ(NativeFileStatusOf(file.data(), file.size() - 1, status), ENOENT);

  // The zero is added as a counted string, because appending it as a literal would add nothing.
  const std::string zero = file + std::string(1, '\0') + "x";
  EXPECT_EQ(StatusOf(zero, status), EINVAL) << "the C library would see only the part before the zero";
  EXPECT_EQ(NativeFileStatusOf(file.data(), 0, status), ENOENT);
  // PATH_MAX counts the terminator, so a path of PATH_MAX characters is one too long.
  EXPECT_EQ(StatusOf(std::string(PATH_MAX, 'a'), status), ENAMETOOLONG);
  EXPECT_TRUE(IsZeroed(status));
}

TEST(NativeFileStatus, StatusOfAnOpenStream) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite("abc", 1, 3, stream), 3u);
  // Without the flush the three bytes could still sit in the stream's buffer and not count in the
  // size.
  ASSERT_EQ(std::fflush(stream), 0);
  NativeFileStatus status;
  EXPECT_EQ(NativeFileStatusOfStream(stream, status), 0);
  EXPECT_EQ(status.Size, 3);
  EXPECT_EQ(status.Mode & 0xF000u, 0x8000u);
  std::fclose(stream);

  EXPECT_EQ(NativeFileStatusOfStream(nullptr, status), EBADF);
  EXPECT_TRUE(IsZeroed(status));
}

namespace {

int Rename(const std::string& from, const std::string& to) {
  return NativeFileRename(from.data(), from.size(), to.data(), to.size());
}

std::string Read(const std::string& path) {
  std::FILE* stream = nullptr;
  if (NativeFileOpen(path.data(), path.size(), "rb", stream) != 0)
    return "<none>";
  char bytes[64];
  const size_t count = std::fread(bytes, 1, sizeof(bytes), stream);
  EXPECT_EQ(NativeFileClose(stream), 0);
  return std::string(bytes, count);
}

} // namespace

TEST(NativeFile, OpensWithTheLettersItKnowsAndClosesOnExec) {
  TemporaryFolder folder;
  const std::string path = folder / "file";
  std::FILE* stream = nullptr;
  ASSERT_EQ(NativeFileOpen(path.data(), path.size(), "w+btSRTD", stream), 0);
  // With this flag the descriptor is closed when the process executes another program, instead of
  // being inherited by it.
  EXPECT_NE(fcntl(fileno(stream), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(std::fwrite("abc", 1, 3, stream), 3u);
  EXPECT_EQ(NativeFileClose(stream), 0);
  EXPECT_EQ(Read(path), "abc");

  // The mode names neither reading, writing nor appending, so it is refused before the existing
  // file matters.
  EXPECT_EQ(NativeFileOpen(path.data(), path.size(), "tb", stream), EINVAL);
  // Before the failed open this still held the closed stream; null shows that it was overwritten.
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(NativeFileOpen(path.data(), path.size(), nullptr, stream), EINVAL);
  const std::string missing = folder / "missing";
  EXPECT_EQ(NativeFileOpen(missing.data(), missing.size(), "rb", stream), ENOENT);
  EXPECT_EQ(NativeFileClose(nullptr), EBADF);
}

// Opened for update, a pipe would hold its own writing end and never end:
// it alone opens for reading only.
TEST(NativeFileConcurrency, AnOpenToReadOpensAPipeForReadingAlone) {
  const Sorrel::Test::TimeLimit limit(std::chrono::seconds(10));
  TemporaryFolder folder;
  const std::string path = folder.Write("file", "abc");
  // The access mode is a value within a mask, not a set of single bits: O_RDONLY is 0 on Linux, so
  // it has to be compared after masking.
  const auto access = [](std::FILE* stream) { return fcntl(fileno(stream), F_GETFL) & O_ACCMODE; };
  std::FILE* stream = nullptr;
  ASSERT_EQ(NativeFileOpenToRead(path.data(), path.size(), "r+b", stream), 0);
  EXPECT_EQ(access(stream), O_RDWR);
  EXPECT_NE(fcntl(fileno(stream), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(NativeFileClose(stream), 0);

  const std::string pipe = folder / "pipe";
  {
    const Sorrel::Test::PipeWriter writer(pipe, "hello");
    ASSERT_EQ(NativeFileOpenToRead(pipe.data(), pipe.size(), "r+b", stream), 0);
    EXPECT_EQ(access(stream), O_RDONLY);
    // Zeroed and larger than the text, so the five bytes read are followed by a terminator for the
    // string comparison.
    char bytes[16] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, stream), 5u) << "read to the writer's end";
    EXPECT_STREQ(bytes, "hello");
    EXPECT_EQ(NativeFileClose(stream), 0);
  }

  // A mode that would empty the file is refused, although the path exists and could be opened.
  EXPECT_EQ(NativeFileOpenToRead(path.data(), path.size(), "w+b", stream), EINVAL);
  EXPECT_EQ(stream, nullptr);
  const std::string missing = folder / "missing";
  EXPECT_EQ(NativeFileOpenToRead(missing.data(), missing.size(), "rb", stream), ENOENT);
  EXPECT_EQ(stream, nullptr);
}

TEST(NativeFile, CreateTruncateAndDelete) {
  TemporaryFolder folder;
  const std::string path = folder.Write("file", "abcdef");
  std::FILE* stream = nullptr;
  // This mode keeps the contents: "abcdef" becomes "XYcdef", and cutting it to 3 bytes leaves
  // "XYc".
  ASSERT_EQ(NativeFileOpen(path.data(), path.size(), "r+b", stream), 0);
  EXPECT_EQ(std::fwrite("XY", 1, 2, stream), 2u);
  EXPECT_EQ(NativeFileTruncate(stream, 3), 0) << "buffered bytes go out first";
  EXPECT_EQ(NativeFileClose(stream), 0);
  EXPECT_EQ(Read(path), "XYc");

  // Creating over an existing file succeeds and empties it.
  EXPECT_EQ(NativeFileCreate(path.data(), path.size(), true), 0);
  EXPECT_EQ(Read(path), "") << "emptied";
  const std::string readOnly = folder / "read-only";
  EXPECT_EQ(NativeFileCreate(readOnly.data(), readOnly.size(), false), 0);
  NativeFileStatus status;
  ASSERT_EQ(StatusOf(readOnly, status), 0);
  // 0222 covers the write bits of owner, group and others. A umask can only take bits away, so the
  // result does not depend on it.
  EXPECT_EQ(status.Mode & 0222u, 0u) << "no write bit";

  EXPECT_EQ(NativeFolderCreate(path.data(), path.size()), EEXIST);
  const std::string sub = folder / "sub";
  EXPECT_EQ(NativeFolderCreate(sub.data(), sub.size()), 0);
  EXPECT_EQ(NativeFileDelete(sub.data(), sub.size()), EISDIR) << "a folder is never deleted as a file";
  // Succeeds only because the refused delete above left the folder in place.
  EXPECT_EQ(NativeFolderDelete(sub.data(), sub.size()), 0);
  EXPECT_EQ(NativeFileDelete(path.data(), path.size()), 0);
  EXPECT_EQ(NativeFileDelete(path.data(), path.size()), ENOENT);
}

TEST(NativeFile, RenameNeverReplaces) {
  // Both ways of renaming have to give the same answers, apart from moving a folder.
  for (const bool flagsRefused : {false, true}) {
    SCOPED_TRACE(flagsRefused ? "by a link" : "by renameat2");
    TemporaryFolder folder;
    const std::string first = folder.Write("first", "1");
    const std::string second = folder.Write("second", "2");
    std::filesystem::create_directory(folder / "sub");
    // Being optional, the refusal exists only in the second pass, and it starts after the files
    // are set up. It ends with the pass.
    std::optional<PlatformRefusal> refusal;
    if (flagsRefused)
      refusal.emplace(PlatformRefusal::REFUSE_RENAME_FLAGS);

    EXPECT_EQ(Rename(first, second), EEXIST);
    EXPECT_EQ(Read(first), "1");
    EXPECT_EQ(Read(second), "2");
    // A taken name answers EEXIST in both passes, even where the folder could not have been moved
    // anyway.
    EXPECT_EQ(Rename(folder / "sub", second), EEXIST);
    // A folder cannot be linked: without the flag it keeps its name.
    EXPECT_EQ(Rename(folder / "sub", folder / "moved"), flagsRefused ? EPERM : 0);
    EXPECT_EQ(Read(second), "2");
    EXPECT_EQ(Rename(first, folder / "third"), 0);
    EXPECT_EQ(Read(folder / "third"), "1");
    // Going by a link gives the file a second name first, so the old name has to be removed as a
    // separate step.
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(Rename(folder / "missing", folder / "fourth"), ENOENT);
  }
}

TEST(NativeFolder, ListsEntriesWithoutFollowingLinks) {
  TemporaryFolder folder;
  folder.Write("file", "x");
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_directory_symlink(folder / "sub", folder / "link");
  NativeFolderListing* listing = nullptr;
  ASSERT_EQ(NativeFolderOpen(folder.Path().data(), folder.Path().size(), listing), 0);
  std::map<std::string, bool> entries;
  NativeFolderEntry entry;
  int result = 0;
  // The name comes with a size and is copied into the map at once, since the next call fills the
  // same entry again. The loop stops on any nonzero result, and the check after it tells the end
  // of the folder from an error.
  while ((result = NativeFolderNext(listing, entry)) == 0)
    entries[std::string(entry.Name, entry.Size)] = entry.IsFolder;
  EXPECT_EQ(result, NativeFolderEnd);
  NativeFolderClose(listing);
  // A map makes the comparison independent of the order in which the system lists entries. The
  // link counts as no folder although it points to one.
  const std::map<std::string, bool> expected{
      {".", true}, {"..", true}, {"file", false}, {"sub", true}, {"link", false}};
  EXPECT_EQ(entries, expected);

  const std::string missing = folder / "missing";
  EXPECT_EQ(NativeFolderOpen(missing.data(), missing.size(), listing), ENOENT);
  // The closed listing was still in this variable, so null comes from the failed open.
  EXPECT_EQ(listing, nullptr);

  const std::string link = folder / "link";
  NativeFileStatus status;
  ASSERT_EQ(NativeLinkStatusOf(link.data(), link.size(), status), 0);
  EXPECT_EQ(status.Mode & 0xF000u, 0xA000u) << "the link itself";
  ASSERT_EQ(StatusOf(link, status), 0);
  EXPECT_EQ(status.Mode & 0xF000u, 0x4000u) << "what it points to";
}

TEST(NativeFile, CurrentFolderNeedsRoomForItsTerminator) {
  const std::string current = std::filesystem::current_path().string();
  std::string buffer(current.size() + 1, 'x');
  // There is room for the characters but not for the terminator: a folder named by 4 characters
  // needs 5 bytes.
  EXPECT_EQ(NativeCurrentFolder(buffer.data(), current.size()), ERANGE);
  EXPECT_EQ(NativeCurrentFolder(buffer.data(), 0), ERANGE);
  ASSERT_EQ(NativeCurrentFolder(buffer.data(), buffer.size()), 0);
  // The buffer was filled with 'x', so the final zero must have been written by the call.
  EXPECT_EQ(buffer, current + std::string(1, '\0'));
}
