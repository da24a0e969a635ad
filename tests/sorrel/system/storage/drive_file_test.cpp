/*
 * Exercises files on the drive through File and the DriveFile stream behind it: opening, creating,
 * deleting, renaming, seeking, reading, writing and asking for status. Most tests make a
 * TemporaryFolder, act through a File, and then check the result independently through the folder
 * or std::filesystem. Error lines are either captured as text or counted, since a quiet failure
 * and a reported one are different results here. Several calls open the stream on demand, so many
 * tests read or seek without calling Open first. Some cases rely on Linux paths such as /dev/full
 * and /proc/self/fd.
 */
#include "sorrel/system/storage/drive_file.h"

#include "support/console_capture.h"
#include "support/pipe_writer.h"
#include "support/temporary_folder.h"
#include "support/text.h"
#include "support/time_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::PipeWriter;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;
using Sorrel::Test::TimeLimit;

namespace {

// One row of the mode table: the four arguments of ModeText and the text expected for them.
struct ModeCase {
  FileMode Access;
  FileMode Type;
  FileMode Options;
  FileMode Flags;
  const char* Text;
};

constexpr FileMode NONE = FileMode(0);

} // namespace

TEST(DriveFile, ModeTextTable) {
  // A plus appears when the options ask for the direction the access lacks, such as OPTIONS_WRITE
  // with MODE_READ, but OPTIONS_READ | OPTIONS_WRITE leaves MODE_WRITE at "wt". Text wins when
  // both types or neither are given. One flag adds its letter, while two together add none. No
  // access, or two at once, gives an empty text.
  const ModeCase cases[] = {
      {MODE_READ, TYPE_BINARY, NONE, NONE, "rb"},
      {MODE_READ, TYPE_BINARY, OPTIONS_READ, NONE, "rb"},
      {MODE_READ, TYPE_BINARY, OPTIONS_READWRITE, NONE, "r+b"},
      {MODE_READ, TYPE_BINARY, OPTIONS_WRITE, NONE, "r+b"},
      {MODE_READ, TYPE_TEXT, OPTIONS_READ, NONE, "rt"},
      {MODE_READ, NONE, NONE, NONE, "rt"},
      {MODE_READ, TYPE_BINARY | TYPE_TEXT, NONE, NONE, "rt"},
      {MODE_WRITE, TYPE_BINARY, OPTIONS_WRITE, NONE, "wb"},
      {MODE_WRITE, TYPE_BINARY, OPTIONS_READ, NONE, "w+b"},
      {MODE_WRITE, TYPE_TEXT, OPTIONS_READ | OPTIONS_WRITE, NONE, "wt"},
      {MODE_APPEND, TYPE_BINARY, OPTIONS_READWRITE, NONE, "a+b"},
      {MODE_APPEND, TYPE_BINARY, NONE, NONE, "ab"},
      {MODE_READ, TYPE_BINARY, NONE, FLAGS_SEQUENTIAL, "rbS"},
      {MODE_READ, TYPE_BINARY, NONE, FLAGS_RANDOM, "rbR"},
      {MODE_READ, TYPE_BINARY, NONE, FLAGS_TEMPORARY, "rbT"},
      {MODE_READ, TYPE_BINARY, NONE, FLAGS_DELETE, "rbD"},
      {MODE_READ, TYPE_BINARY, NONE, FLAGS_RANDOM | FLAGS_DELETE, "rb"},
      {MODE_WRITE | MODE_READ, TYPE_BINARY, NONE, NONE, ""},
      {NONE, TYPE_BINARY, NONE, NONE, ""},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Text(DriveFile::ModeText(c.Access, c.Type, c.Options, c.Flags)), c.Text);
  }
}

TEST(DriveFile, OpenReadsForAnAccessOf0AndRefusesBadModes) {
  TemporaryFolder folder;
  const std::string path = folder.Write("file", "abc");
  File file(path.c_str());
  // The cast reaches the stream object behind the File, whose Mode is checked below.
  auto* drive = dynamic_cast<DriveFile*>(file.Holder().Value());
  ASSERT_NE(drive, nullptr);
  ASSERT_TRUE(file.Open(NONE, TYPE_BINARY, NONE, FLAGS_SEQUENTIAL));
  // The access of 0 has been replaced by MODE_READ, and the stored mode joins access, type and
  // flags.
  EXPECT_EQ(drive->Mode(), MODE_READ | TYPE_BINARY | FLAGS_SEQUENTIAL);
  char bytes[4] = {};
  // Four bytes are asked for and the file has three, so a short count marks the end.
  EXPECT_EQ(file.Read(bytes, 4), 3);
  EXPECT_EQ(file.Write("x", 1), 0) << "opened for reading only";

  ConsoleCounts counts;
  EXPECT_FALSE(file.Open(MODE_WRITE | MODE_READ, TYPE_BINARY, NONE, NONE));
  EXPECT_EQ(counts.Errors(), 1) << "the could-not-open line";
  // The refused call has also closed the stream opened above. The file's content is untouched,
  // although MODE_WRITE was among the bits.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(folder.Read("file"), "abc");

  // A File of no name that shares the stream of one that has a name.
  ASSERT_TRUE(file.Open(MODE_READ | TYPE_BINARY | OPTIONS_READ));
  // Built from the holder alone, this File shares the stream but has no path to open.
  File nameless(file.Holder());
  ErrorCapture capture;
  EXPECT_FALSE(nameless.Open(MODE_READ | TYPE_BINARY | OPTIONS_READ));
  EXPECT_NE(capture.Text().find("DriveFile::Open - Could not open file with no name. \"\"."), std::string::npos);
  EXPECT_TRUE(file.IsOpen()) << "the open stream is left alone";
}

TEST(DriveFile, CreateSetsPermissionsAndEmptiesWhatIsThere) {
  TemporaryFolder folder;
  // 0x80 is octal 0200, the owner's write bit in a POSIX mode.
  const auto writeable = [](const std::string& path) { return (FileStatus(path.c_str()).Mode & 0x80) != 0; };

  File readOnly((folder / "read-only").c_str());
  // OPTIONS_READ alone creates a file without the write bit. OPTIONS_READ | OPTIONS_WRITE and no
  // options at all both leave it writeable, as the cases below show.
  EXPECT_TRUE(readOnly.Create(OPTIONS_READ));
  EXPECT_FALSE(writeable(folder / "read-only"));
  EXPECT_TRUE(readOnly.IsReadable());
  EXPECT_FALSE(readOnly.IsWriteable());

  File both((folder / "both").c_str());
  EXPECT_TRUE(both.Create(OPTIONS_READ | OPTIONS_WRITE));
  EXPECT_TRUE(writeable(folder / "both"));
  File plain((folder / "plain").c_str());
  EXPECT_TRUE(plain.Create(NONE));
  EXPECT_TRUE(writeable(folder / "plain"));
  EXPECT_FALSE(plain.IsOpen()) << "Create opens no stream";

  folder.Write("full", "abc");
  EXPECT_TRUE(File((folder / "full").c_str()).Create(OPTIONS_READWRITE));
  EXPECT_EQ(folder.Read("full"), "");

  // Neither new nor new/sub exists yet, so Create has to make the parent folders as well.
  EXPECT_TRUE(File((folder / "new/sub/file").c_str()).Create(OPTIONS_READWRITE));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "new/sub/file"));
}

TEST(DriveFile, DeleteRemovesFilesAndLinksButNeverFolders) {
  TemporaryFolder folder;
  ConsoleCounts counts;
  EXPECT_TRUE(File((folder / "missing").c_str()).Delete());
  // Here even the parent folder is missing, and the call still succeeds without an error line.
  EXPECT_TRUE(File((folder / "missing/below").c_str()).Delete());
  EXPECT_EQ(counts.Errors(), 0) << "nothing to delete is no failure";

  const std::string path = folder.Write("file", "x");
  EXPECT_TRUE(File(path.c_str()).Delete());
  EXPECT_FALSE(std::filesystem::exists(path));

  // The link's target does not exist. A Delete that followed the link would find nothing and
  // report success with the link still there, so the check below asks about the link itself.
  std::filesystem::create_symlink(folder / "gone", folder / "dangling");
  EXPECT_TRUE(File((folder / "dangling").c_str()).Delete());
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "dangling"));

  // The folder is empty, so a plain remove call would take it away. Delete has to tell a folder
  // from a file and refuse it.
  std::filesystem::create_directory(folder / "sub");
  ErrorCapture capture;
  EXPECT_FALSE(File((folder / "sub").c_str()).Delete());
  EXPECT_NE(capture.Text().find("DriveFile::Delete - Could not delete file. \"" + folder / "sub" + "\""),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
}

TEST(DriveFile, RenameNeverReplaces) {
  TemporaryFolder folder;
  const std::string first = folder.Write("first", "1");
  const std::string second = folder.Write("second", "2");
  File file(first.c_str());
  {
    ErrorCapture capture;
    // The target exists, and a POSIX rename would silently replace it. The refusal must leave both
    // files as they were, which the two reads below confirm.
    EXPECT_FALSE(file.Rename(second.data(), static_cast<int>(second.size())));
    EXPECT_NE(capture.Text().find("DriveFile::Rename - Could not rename file. \"" + first + "\" to \"" +
                                  second + "\""),
              std::string::npos);
  }
  EXPECT_EQ(folder.Read("first"), "1");
  EXPECT_EQ(folder.Read("second"), "2");

  const std::string third = folder / "third";
  EXPECT_TRUE(file.Rename(third.data(), static_cast<int>(third.size())));
  EXPECT_EQ(folder.Read("third"), "1");
  EXPECT_FALSE(std::filesystem::exists(first));
  // The File goes on naming the old path, which no longer exists, so later calls by path do not
  // reach the renamed file.
  EXPECT_EQ(Text(file), first) << "the File keeps its text";
}

TEST(DriveFile, SeeksAndReadsAndWritesLines) {
  TemporaryFolder folder;
  const std::string longLine(1000, 'L');
  const std::string path = folder.Write("lines", "one\r\n\n" + longLine + "\r\nlast");
  File file(path.c_str());
  // The second argument picks the origin: -1 the start, 0 the current position, 1 the end. The
  // result is the new position: "one\r\n" and "\n" make 6, then 1000, then 2 for "\r\n" and 4 for
  // "last", 1012 in all.
  EXPECT_EQ(file.Seek(0, 1), static_cast<int>(6 + longLine.size() + 6));
  EXPECT_EQ(file.Seek(0, -1), 0);
  EXPECT_EQ(file.Seek(2, 0), 2);
  EXPECT_EQ(file.Seek(0, -1), 0);

  char buffer[16];
  // Nothing is consumed, so the next call still reads the first line from its start.
  EXPECT_EQ(file.ReadLine(buffer, 1), 0) << "room for the terminator alone";
  // The line ending, "\r\n" here, is left out of both the text and the count.
  EXPECT_EQ(file.ReadLine(buffer, sizeof(buffer)), 3);
  EXPECT_STREQ(buffer, "one");
  // The old content must be replaced even when the line read is empty.
  String line("stale");
  EXPECT_EQ(file.ReadLine(line), 0) << "an empty line";
  EXPECT_EQ(Text(line), "");
  EXPECT_EQ(file.ReadLine(line), static_cast<int>(longLine.size()));
  EXPECT_EQ(Text(line), longLine);
  EXPECT_EQ(file.ReadLine(line), 4);
  EXPECT_EQ(Text(line), "last");
  // 0 stands for an empty line as well as for the end of the file, so a caller needs IsEnd to tell
  // them apart.
  EXPECT_EQ(file.ReadLine(line), 0);
  EXPECT_TRUE(file.IsEnd());
  EXPECT_EQ(file.HasError(), 0);

  ConsoleCounts counts;
  EXPECT_EQ(file.ReadLine(nullptr, 4), 0);
  EXPECT_EQ(file.Read(buffer, 0), 0);
  EXPECT_EQ(file.Write(nullptr, 1), 0);
  // The null buffer, the size of 0 and the null source each report one error and transfer nothing.
  EXPECT_EQ(counts.Errors(), 3);

  File output((folder / "out").c_str());
  ASSERT_TRUE(output.Open(MODE_WRITE | TYPE_BINARY | OPTIONS_WRITE));
  // The count includes the newline added: 5 + 1 = 6.
  EXPECT_EQ(output.WriteLine("hello", 5), 6);
  // The stream is still open, so the bytes must leave its buffer before the folder can read them
  // back.
  EXPECT_TRUE(output.Flush());
  EXPECT_EQ(folder.Read("out"), "hello\n");
}

TEST(DriveFile, AnUpdateStreamTurnsBetweenReadingAndWriting) {
  TemporaryFolder folder;
  const std::string path = folder.Write("file", "abcdef");
  {
    File file(path.c_str());
    ASSERT_TRUE(file.Open(MODE_READ | TYPE_BINARY | OPTIONS_READWRITE));
    // The C library requires a flush or a seek between writing and reading on an update stream.
    // The test makes neither, so the turn has to happen inside Read and Write. "XY" covers bytes 0
    // and 1, the read takes "cd", and "Z" lands on byte 4, giving "XYcdZf".
    EXPECT_EQ(file.Write("XY", 2), 2);
    char bytes[2];
    EXPECT_EQ(file.Read(bytes, 2), 2);
    EXPECT_EQ(std::string(bytes, 2), "cd");
    EXPECT_EQ(file.Write("Z", 1), 1);
  }
  // The File went out of scope with the block above, so its buffered bytes are in the file by now.
  EXPECT_EQ(folder.Read("file"), "XYcdZf");
}

TEST(DriveFile, TruncateEmptiesTheOpenFile) {
  TemporaryFolder folder;
  const std::string path = folder.Write("file", "abcdef");
  File file(path.c_str());
  EXPECT_FALSE(file.Truncate()) << "no stream is open";
  ASSERT_TRUE(file.Open(MODE_READ | TYPE_BINARY | OPTIONS_READWRITE));
  char bytes[3];
  // Moves the position to 3 before the truncation. If Truncate left it there, the write would
  // start at byte 3 and leave three zero bytes in front of "new".
  EXPECT_EQ(file.Read(bytes, 3), 3);
  EXPECT_TRUE(file.Truncate());
  EXPECT_EQ(file.Write("new", 3), 3);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(folder.Read("file"), "new");
}

TEST(DriveFile, StatusOpensTheFileAndExistsDoesNot) {
  TemporaryFolder folder;
  File missing((folder / "missing").c_str());
  {
    ConsoleCounts counts;
    // These three questions are answered without an error line even though the file is missing.
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.IsReadable());
    EXPECT_FALSE(missing.IsWriteable());
    EXPECT_EQ(counts.Errors(), 0);
  }
  {
    ErrorCapture capture;
    // Status tries to open the file first, so a missing one gives two lines: one from Open and one
    // from Status itself.
    const FileStatus status = missing.Status();
    EXPECT_FALSE(status.Exists);
    EXPECT_EQ(status.Mode, 0);
    EXPECT_NE(capture.Text().find("DriveFile::Open - Could not open file."), std::string::npos);
    EXPECT_NE(capture.Text().find("DriveFile::Status - The file does not exist or could not be opened for status."),
              std::string::npos);
  }
  {
    ErrorCapture capture;
    EXPECT_EQ(missing.Seek(0, 1), 0);
    EXPECT_NE(capture.Text().find("DriveFile::Seek - The file does not exist or could not be opened for seeking."),
              std::string::npos);
  }
  // The failed attempts to open must not have created the file.
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

  const std::string path = folder.Write("file", "12345");
  File file(path.c_str());
  EXPECT_TRUE(file.Exists());
  EXPECT_FALSE(file.IsOpen()) << "Exists opens nothing";
  const FileStatus status = file.Status();
  EXPECT_TRUE(status.Exists);
  EXPECT_EQ(status.Size, 5);
  // In a POSIX mode, the bits under 0xF000 hold the kind of file, and 0x8000 is a regular one.
  EXPECT_EQ(status.Mode & 0xF000, 0x8000);
  EXPECT_TRUE(file.IsOpen()) << "Status leaves the stream open";
}

TEST(DriveFile, AFailedCloseForgetsItsStream) {
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  // On Linux, /dev/full refuses each write for lack of space. The byte is accepted into the
  // buffer, and the failure shows when the buffer is written out.
  File full("/dev/full");
  ASSERT_TRUE(full.Open(MODE_WRITE | TYPE_BINARY | OPTIONS_WRITE));
  EXPECT_EQ(full.Write("x", 1), 1) << "buffered";
  EXPECT_FALSE(full.Flush()) << "the buffered byte finds no room";
  // Opening again replaces the stream that failed, so Close can be tested with a fresh buffered
  // byte.
  ASSERT_TRUE(full.Open(MODE_WRITE | TYPE_BINARY | OPTIONS_WRITE));
  EXPECT_EQ(full.Write("x", 1), 1);
  EXPECT_FALSE(full.Close());
  // The stream is gone although closing it failed. The second Close returns false because nothing
  // is open, rather than closing the same stream twice.
  EXPECT_FALSE(full.IsOpen());
  EXPECT_FALSE(full.Close());
}

TEST(DriveFile, ClosesAStreamNoFileClosedBeforeItGoes) {
  TemporaryFolder folder;
  const std::string path = folder.Write("file", "x");
  // Counts the process's open descriptors. Listing the folder opens one of its own, which is
  // included in each count and so cancels out.
  const auto descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = descriptors();
  {
    DriveFile drive;
    // The File serves as the path for drive.Open, and its own holder is not tied to drive. When
    // the block ends without a Close, the destructor of drive must close the stream.
    File file(path.c_str());
    ASSERT_TRUE(drive.Open(file, MODE_READ, TYPE_BINARY, OPTIONS_READ, NONE));
    EXPECT_EQ(descriptors(), before + 1);
  }
  EXPECT_EQ(descriptors(), before);
}

TEST(DriveFile, CurrentFolderAndStatusOf) {
  String current;
  ASSERT_TRUE(CurrentFolder(current));
  EXPECT_EQ(Text(current), std::filesystem::current_path().string());

  TemporaryFolder folder;
  FileStatus status;
  EXPECT_TRUE(StatusOf(String(folder.Path().c_str()), status));
  EXPECT_TRUE(status.Exists);
  EXPECT_EQ(status.Mode & 0xF000, 0x4000);
  // A missing path is an answer and not a failure: the call returns true and Exists is false.
  EXPECT_TRUE(StatusOf(String((folder / "missing").c_str()), status));
  EXPECT_FALSE(status.Exists);
}

TEST(DriveFileConcurrency, APipeIsReadUntilItsWriterCloses) {
  const TimeLimit limit(std::chrono::seconds(10));
  TemporaryFolder folder;
  // A pipe has no size that could be asked for beforehand, so the read has to continue until the
  // writing end is closed.
  const PipeWriter writer(folder / "pipe", "hello");
  File file((folder / "pipe").c_str());
  String text;
  // With a String, size 0 asks for everything that is left. With a plain buffer, size 0 is an
  // error, as the line test above shows.
  EXPECT_EQ(file.Read(text, 0), 5);
  EXPECT_EQ(Text(text), "hello");
}

// Only a pipe opens for reading alone: a device read first is open for
// update, and takes a write through the same File.
TEST(DriveFile, ADeviceReadThenWrittenTakesTheWrite) {
  // Reading /dev/null ends at once with 0 bytes, while /dev/zero delivers the byte asked for. Both
  // accept writes.
  struct Row {
    const char* Path;
    int Read;
  };
  for (const Row& row : {Row{"/dev/null", 0}, Row{"/dev/zero", 1}}) {
    SCOPED_TRACE(row.Path);
    // The skip returns from the whole test, so a missing first device also leaves out the second.
    if (!std::filesystem::exists(row.Path))
      GTEST_SKIP() << "no " << row.Path;
    File file(row.Path);
    char byte = 'c';
    EXPECT_EQ(file.Read(&byte, 1), row.Read);
    EXPECT_EQ(file.Write("x", 1), 1);
    EXPECT_FALSE(file.HasError());
  }
}

TEST(DriveFile, AWholeReadReadsTheOpenStreamWhateverBecomesOfItsPath) {
  std::string bytes(50000, '\0');
  // The pattern repeats every 251 bytes, a prime, so a block of a usual buffer size that was lost
  // or read twice would shift the bytes and show up.
  for (size_t index = 0; index < bytes.size(); ++index)
    bytes[index] = static_cast<char>(index * 7 % 251);
  const std::string line(1000, 'L');
  const std::function<void(const std::string&)> changes[] = {
      [](const std::string& path) { std::filesystem::rename(path, path + ".moved"); },
      [](const std::string& path) { std::filesystem::remove(path); },
  };
  for (const auto& change : changes) {
    TemporaryFolder folder;
    const std::string path = folder.Write("file", bytes);
    File file(path.c_str());
    char first = 0;
    // This read opens the stream and consumes one byte, leaving 49999.
    ASSERT_EQ(file.Read(&first, 1), 1);
    // From here the path leads nowhere, but POSIX keeps an open file readable after a rename or
    // removal. Opening it again or asking for its size by path would fail.
    change(path);
    String text;
    EXPECT_EQ(file.Read(text, 0), 49999);
    // Compared inside EXPECT_TRUE, so a failure does not print both texts of almost 50000 bytes.
    EXPECT_TRUE(Text(text) == bytes.substr(1)) << "every byte after the first";

    const std::string lines = folder.Write("lines", "x\n" + line + "\nlast");
    File reader(lines.c_str());
    String read;
    ASSERT_EQ(reader.ReadLine(read), 1);
    change(lines);
    // The long line is read after the path is gone, so ReadLine too must work from the open stream
    // alone.
    EXPECT_EQ(reader.ReadLine(read), 1000);
    EXPECT_TRUE(Text(read) == line) << "the whole line";
  }
}

TEST(DriveFile, AReadThatFailsGivesNoText) {
  TemporaryFolder folder;
  // The path is that of a folder, which has no bytes to read.
  File file(folder.Path().c_str());
  String text("stale");
  ErrorCapture capture;
  EXPECT_EQ(file.Read(text, 0), 0);
  // The old text must be cleared, or a caller could take "stale" for the file's content.
  EXPECT_EQ(Text(text), "");
  EXPECT_NE(file.HasError(), 0);
  EXPECT_NE(capture.Text().find("File::Read - Could not read file. \"" + folder.Path() + "\"."),
            std::string::npos);
}

// Root opens a file for update whatever its permission bits say, so these
// refusals come from the permission test that follows the open: without
// root, the open itself is refused and each case passes either way.
TEST(DriveFile, ARefusedOpenLeavesNothingOpen) {
  TemporaryFolder folder;
  const std::string readOnly = folder.Write("read-only", "original");
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
  File written(readOnly.c_str());
  // The second round shows whether the first refusal left a stream behind, which a later Write
  // would use without testing the permission again.
  for (const char* bytes : {"AB", "CD"}) {
    EXPECT_EQ(written.Write(bytes, 2), 0);
    EXPECT_FALSE(written.IsOpen());
  }
  // Neither attempt may have changed or emptied the file.
  EXPECT_EQ(folder.Read("read-only"), "original");

  const std::string writeOnly = folder.Write("write-only", "secret");
  std::filesystem::permissions(writeOnly, std::filesystem::perms::owner_write);
  File read(writeOnly.c_str());
  // The same check for reading: a stream left open by the first refusal would let the second
  // attempt return the file's bytes.
  for (int attempt = 0; attempt < 2; ++attempt) {
    char bytes[8] = {};
    EXPECT_EQ(read.Read(bytes, 8), 0);
    EXPECT_FALSE(read.IsOpen());
  }
}
