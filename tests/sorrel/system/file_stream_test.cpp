/*
 * Runs FileStream against real files and against a RecordingFileSystem that notes the modes it was
 * asked to open with. The real files show the effect on content and position; the recorder shows
 * which opens are tried and in what order. The stream opens its file when first used, so asking
 * whether it is readable or writeable can itself cause an open. Over builds a stream from a path,
 * and Modes reduces the recorded opens to plain numbers.
 */
#include "sorrel/system/file_stream.h"

#include "sorrel/system/string.h"

#include "support/console_capture.h"
#include "support/recording_file_system.h"
#include "support/temporary_folder.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::RecordingFileSystem;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;

namespace {

FileStream* Over(const std::string& path) {
  // The caller owns the new stream; the tests put it straight into a unique_ptr.
  return new FileStream(path.data(), static_cast<int>(path.size()));
}

// The modes a recording file system was asked to open with, each as one value.
std::vector<int> Modes(const RecordingFileSystem& system) {
  // An open is recorded as four groups of flags. Joined with or, they can be compared with a mode
  // written as one expression.
  std::vector<int> modes;
  for (const std::array<int, 4>& open : system.Opens)
    modes.push_back(open[0] | open[1] | open[2] | open[3]);
  return modes;
}

} // namespace

TEST(FileStream, ReadsSeeksAndWritesTheFile) {
  TemporaryFolder folder;
  const std::string path = folder.Write("data", "abcdef");
  {
    // The block ends the stream's life before the file is read back below, so the written bytes
    // have reached it.
    std::unique_ptr<FileStream> stream(Over(path));
    ASSERT_TRUE(stream->IsReadable());
    String text;
    // A size of 0 reads up to the end, here six bytes.
    EXPECT_EQ(stream->Read(text, 0), 6);
    EXPECT_EQ(Text(text), "abcdef");
    EXPECT_EQ(stream->Position, 6);
    EXPECT_FALSE(stream->IsReadable()) << "at its end";

    EXPECT_EQ(stream->Seek(1, -1), 1);
    EXPECT_EQ(stream->Position, 1);
    EXPECT_TRUE(stream->IsWriteable());
    // Writing at position 1 replaces b and c in place and leaves the rest, hence "aXYdef".
    EXPECT_EQ(stream->Write("XY", 2), 2);
    EXPECT_EQ(stream->Position, 3);
  }
  EXPECT_EQ(folder.Read("data"), "aXYdef") << "the stream closed its file";
}

TEST(FileStream, AMissingFileIsNeitherReadableNorWriteableAndStaysMissing) {
  TemporaryFolder folder;
  ConsoleCounts counts;
  std::unique_ptr<FileStream> stream(Over(folder / "missing"));
  EXPECT_FALSE(stream->IsReadable());
  EXPECT_FALSE(stream->IsWriteable());
  // Asking about a missing file reports no error, and the open for update that writing needs must
  // not create the file.
  EXPECT_EQ(counts.Errors(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(FileStream, AReadOnlyFileIsRead) {
  TemporaryFolder folder;
  const std::string path = folder.Write("read-only", "text");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  std::unique_ptr<FileStream> stream(Over(path));
  ASSERT_TRUE(stream->IsReadable());
  String text;
  EXPECT_EQ(stream->Read(text, 0), 4);
  EXPECT_EQ(Text(text), "text");
}

TEST(FileStream, OpensForUpdateFirstThenForReading) {
  const int update = MODE_READ | TYPE_BINARY | OPTIONS_READWRITE;
  const int reading = MODE_READ | TYPE_BINARY | OPTIONS_READ;

  // The test keeps the bare pointer so it can look at the recorded opens after the File has taken
  // the system over.
  auto* readOnly = new RecordingFileSystem;
  readOnly->Accepted = {reading};
  // The path plays no part here, since the target is replaced on the next line.
  FileStream stream(nullptr, 0);
  stream.Target = File(readOnly);
  EXPECT_TRUE(stream.IsReadable());
  EXPECT_EQ(Modes(*readOnly), (std::vector<int>{update, reading}));
  EXPECT_TRUE(stream.IsWriteable()) << "open, and the file system says writeable";

  auto* closed = new RecordingFileSystem;
  FileStream refused(nullptr, 0);
  refused.Target = File(closed);
  EXPECT_FALSE(refused.IsWriteable());
  // A question about writing tries the update mode and stops there: falling back to reading would
  // not help.
  EXPECT_EQ(Modes(*closed), std::vector<int>{update});
  closed->Readable = false;
  EXPECT_FALSE(refused.IsReadable());
  EXPECT_EQ(Modes(*closed), std::vector<int>{update}) << "no open is tried for an unreadable file";
}

TEST(FileStream, ReadsItsOpenFileToTheEndAfterThePathIsGone) {
  TemporaryFolder folder;
  // The first byte differs from the others, so a read that started over from the beginning would
  // show.
  const std::string bytes(20000, 'b');
  const std::string path = folder.Write("data", "a" + bytes);
  std::unique_ptr<FileStream> stream(Over(path));
  char first = 0;
  // Reading a byte makes the stream open the file before the path is removed. On POSIX systems an
  // open file keeps its content after its name is gone.
  ASSERT_EQ(stream->Read(&first, 1), 1);
  std::filesystem::remove(path);
  EXPECT_TRUE(stream->IsReadable());
  String text;
  EXPECT_EQ(stream->Read(text, 0), 20000);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts.
  EXPECT_TRUE(Text(text) == bytes);
  EXPECT_FALSE(stream->IsReadable()) << "at its end";
}
