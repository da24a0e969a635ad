/*
 * Covers file names and files, from splitting a path into parts to reading and writing on disk.
 * The name tests draw a FileName as bracketed text with PathText and ask PathFault for flaws in
 * its structure. The FileSystem tests give a File a RecordingFileSystem, whose Accepted, Readable
 * and Writeable settings decide what succeeds, and then inspect the opens it noted. The File tests
 * cover a missing file system, sharing between copies, comparison and real files in a temporary
 * folder.
 */
#include "sorrel/system/file.h"

#include "sorrel/system/storage/drive_file.h"

#include "support/console_capture.h"
#include "support/path_check.h"
#include "support/recording_file_system.h"
#include "support/temporary_folder.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::PathFault;
using Sorrel::Test::PathText;
using Sorrel::Test::RecordingFileSystem;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;

namespace {

struct NameCase {
  std::string Input;
  // The text with its parts drawn as PathText draws them: the folder part
  // and its folder names, then the name part, in brackets.
  const char* Tree;
  // Folder is the last folder name alone, so a\b/c gives b. Extension is what follows the last
  // dot, without the dot.
  const char* Folder;
  const char* Extension;
};

} // namespace

TEST(FileName, NormalisationTable) {
  // Runs of separators shrink to the first one, and the kind of separator is kept. Dots and blanks
  // at the end are dropped, as is a closing separator after a name. In "dir/ " the blank goes but
  // the separator stays, leaving a folder part with no name part. A drive stands outside the
  // brackets.
  const NameCase cases[] = {
      {"C:\\dir\\file.txt", "C:[\\[dir]]\\[file.txt]", "dir", "txt"},
      {"dir/file.txt", "[[dir]]/[file.txt]", "dir", "txt"},
      {"/abs/dir/file", "[/[abs]/[dir]]/[file]", "dir", ""},
      {"a\\b/c", "[[a]\\[b]]/[c]", "b", ""},
      {"file.txt", "[file.txt]", "", "txt"},
      {"archive.tar.gz", "[archive.tar.gz]", "", "gz"},
      {"README", "[README]", "", ""},
      {"C:file", "C:[file]", "", ""},
      {"C:", "C:", "", ""},
      {"C:\\file", "C:\\[file]", "", ""},
      {"/file", "/[file]", "", ""},
      {"/", "/", "", ""},
      {"\\", "", "", ""},
      {"x/", "[x]", "", ""},
      {"a//b", "[[a]]/[b]", "a", ""},
      {"a////b", "[[a]]/[b]", "a", ""},
      {"a\\\\\\\\b", "[[a]]\\[b]", "a", ""},
      {"name...", "[name]", "", ""},
      {"a/b.", "[[a]]/[b]", "a", ""},
      {"name \t\r\n", "[name]", "", ""},
      {"dir/ ", "[[dir]]/", "dir", ""},
      // Names of dots alone keep their dots: they name other folders.
      {".", "[.]", "", ""},
      {"..", "[..]", "", ""},
      {"...", "[...]", "", ""},
      {"a/..", "[[a]]/[..]", "a", ""},
      {"../..", "[[..]]/[..]", "..", ""},
      {"dir/.", "[[dir]]/[.]", "dir", ""},
      {"", "", "", ""},
  };
  for (const NameCase& c : cases) {
    // The quotes make blanks and line ends at the edge of an input visible in a failure message.
    SCOPED_TRACE("\"" + c.Input + "\"");
    const FileName name(c.Input.data(), static_cast<int>(c.Input.size()));
    EXPECT_EQ(PathText(name), c.Tree);
    EXPECT_EQ(Text(name.Folder()), c.Folder);
    EXPECT_EQ(Text(name.Extension()), c.Extension);
    // An empty text means that no fault was found.
    EXPECT_EQ(PathFault(name), "");
  }
}

TEST(FileName, ConstructSanitiseAndCopies) {
  FileName name("C:\\dir\\x<y>:z|w?v*u\"t.txt");
  // The characters < > : | ? * and " are removed, and the colon of the drive goes with them. What
  // was the drive C: is therefore an ordinary folder named C afterwards.
  name.Sanitise();
  EXPECT_EQ(PathText(name), "[[C]\\[dir]]\\[xyzwvut.txt]");

  // From its own name part: the characters are copied aside first.
  name.Construct(name.NamePath->Data, name.NamePath->Size);
  EXPECT_EQ(PathText(name), "[xyzwvut.txt]");

  const FileName source("/srv/a/b/c.txt");
  FileName copy(source);
  EXPECT_EQ(PathText(copy), PathText(source));
  EXPECT_EQ(Text(copy.Folder()), "b") << "a copy splits its folder part too";
  // Going to a short name and back shows that assignment leaves no folder parts of the earlier
  // name behind.
  copy = FileName("x");
  EXPECT_EQ(PathText(copy), "[x]");
  copy = source;
  EXPECT_EQ(PathText(copy), "[/[srv]/[a]/[b]]/[c.txt]");
  EXPECT_EQ(PathFault(copy), "");
}

TEST(FileSystem, OpenSplitsTheModeIntoItsGroups) {
  auto* system = new RecordingFileSystem;
  File file(system);
  // One flag is taken from each group, so a flag landing in the wrong group would show in the
  // recorded array.
  file.Open(MODE_READ | TYPE_TEXT | OPTIONS_WRITE | FLAGS_RANDOM);
  ASSERT_EQ(system->Opens.size(), 1u);
  const std::array<int, 4> groups{MODE_READ, TYPE_TEXT, OPTIONS_WRITE, FLAGS_RANDOM};
  EXPECT_EQ(system->Opens[0], groups);
}

TEST(FileSystem, OpeningForReadingNeverCreates) {
  auto* system = new RecordingFileSystem;
  File file(system);
  ConsoleCounts counts;
  // No mode has been accepted yet, so the attempts fail one after the other and their order can be
  // read from the record.
  EXPECT_FALSE(file.OpenReadable());
  EXPECT_EQ(counts.Errors(), 1) << "the could-not-be-opened-for-reading line";
  ASSERT_EQ(system->Opens.size(), 2u) << "no third attempt that would create the file";
  // The first three groups are joined to one number; the fourth is left unchecked.
  EXPECT_EQ(system->Opens[0][0] | system->Opens[0][1] | system->Opens[0][2], 0x118);
  EXPECT_EQ(system->Opens[1][0] | system->Opens[1][1] | system->Opens[1][2], 0x58);

  system->Accepted = {0x58};
  EXPECT_TRUE(file.OpenReadable());
  // The file stays open from the line before, so being open is not enough: the file system must
  // also call it readable.
  system->Readable = false;
  EXPECT_FALSE(file.OpenReadable()) << "open but not readable";
}

TEST(FileSystem, OpeningForWritingTriesUpdateThenCreation) {
  auto* system = new RecordingFileSystem;
  // Accepting just the last mode makes the two earlier attempts fail, which brings all three into
  // the record.
  system->Accepted = {0x94};
  File file(system);
  EXPECT_TRUE(file.OpenWriteable());
  ASSERT_EQ(system->Opens.size(), 3u);
  EXPECT_EQ(system->Opens[1][2], OPTIONS_WRITE);
  EXPECT_EQ(system->Opens[2][0] | system->Opens[2][1] | system->Opens[2][2], 0x94);
  EXPECT_TRUE(file.OpenWriteable()) << "already open";
  // The count is unchanged because an open file is not opened again.
  EXPECT_EQ(system->Opens.size(), 3u);

  system->Writeable = false;
  // Created this late, the counter covers the one failing call below.
  ConsoleCounts counts;
  EXPECT_FALSE(file.OpenWriteable());
  EXPECT_EQ(counts.Errors(), 1);
}

TEST(FileSystem, ReadLineAppendsUpToALineEnd) {
  auto* system = new RecordingFileSystem;
  // The \r ends the first line and the \n after it ends an empty one. The calls therefore return
  // 3, 0, 3 and, at the end, 0 again. A result of 0 does not tell an empty line from the end of
  // the file.
  system->Bytes = "one\r\ntwo";
  File file(system);
  String line("> ");
  EXPECT_EQ(file.ReadLine(line), 3);
  EXPECT_EQ(Text(line), "> one") << "the String is not emptied, the line end not kept";
  // Emptied by hand because ReadLine appends; without it the next text would follow "> one".
  line = "";
  EXPECT_EQ(file.ReadLine(line), 0) << "the \\n after the \\r";
  EXPECT_EQ(file.ReadLine(line), 3);
  EXPECT_EQ(Text(line), "two");
  EXPECT_EQ(file.ReadLine(line), 0);
}

TEST(File, WithoutAFileSystemAnswersNothing) {
  // The cast picks the constructor that takes a file system, since a bare nullptr could also stand
  // for a text.
  File file(static_cast<FileSystem*>(nullptr));
  file.Construct("name", 4);
  char buffer[4];
  String line;
  FileStatus status;
  // Set beforehand so that the check further down can see Status clear it.
  status.Exists = true;
  EXPECT_FALSE(file.Open(MODE_READ));
  EXPECT_FALSE(file.OpenReadable());
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(file.Read(buffer, 4), 0);
  EXPECT_EQ(file.Write("x", 1), 0);
  EXPECT_EQ(file.ReadLine(line), 0);
  EXPECT_FALSE(file.Exists());
  EXPECT_FALSE(file.IsOpen());
  // Without a file system a file is neither open nor closed, so one answer can't be derived from
  // the other.
  EXPECT_FALSE(file.IsClosed());
  EXPECT_FALSE(file.Status(status));
  EXPECT_FALSE(status.Exists) << "the record is zeroed";
  EXPECT_FALSE(file.Status().Exists);
}

TEST(File, CopiesShareOneStreamAndEachClosesIt) {
  auto* system = new RecordingFileSystem;
  system->Accepted = {0x58};
  File original(system);
  original.Construct("shared", 6);
  original.Open(MODE_READ | TYPE_BINARY | OPTIONS_READ);
  // Counted after opening, so that just the closes made from here on matter.
  const int closes = system->Closes;
  {
    File copy(original);
    EXPECT_EQ(copy.Holder(), original.Holder());
    EXPECT_EQ(Text(copy), "shared");
    EXPECT_TRUE(copy.IsOpen());
  }
  EXPECT_EQ(system->Closes, closes + 1);
  EXPECT_FALSE(original.IsOpen()) << "the copy's destructor closed the shared stream";

  File other("other");
  other = original;
  EXPECT_EQ(other.Holder(), original.Holder());
  // A File built from a text gets a DriveFile as its file system.
  EXPECT_NE(dynamic_cast<DriveFile*>(File("x").Holder().Value()), nullptr);
}

namespace {

// An object of no text family that orders itself against whatever it meets
// by asking the other and negating the answer, as File does.
class Contrary : public Object {
public:
  // If File handed the question back each time it was asked, the two would call each other without
  // end.
  int Compare(const Object& object, int mode) const override { return -object.Compare(*this, mode); }
};

} // namespace

TEST(File, ComparesAsText) {
  const File lower("abc");
  const File upper("ABC");
  EXPECT_EQ(lower.Compare(upper, COMPARE_CASELESS), 0);
  // In exact order lower case comes after upper case, as 'a' is 97 and 'A' is 65.
  EXPECT_GT(lower.Compare(upper, COMPARE_EXACT), 0);
  EXPECT_EQ(lower.Compare(Path("abc"), COMPARE_EXACT), 0);
  EXPECT_LT(lower.Compare(String("abd"), COMPARE_EXACT), 0);
  EXPECT_TRUE(lower.InstanceOf(File::Family));
  EXPECT_TRUE(lower.InstanceOf(Path::Family));
  EXPECT_TRUE(lower.InstanceOf(Sequence::Family));

  // Two kinds that both hand the question over end after one round trip.
  const Contrary contrary;
  const int order = lower.Compare(contrary, COMPARE_EXACT);
  EXPECT_NE(order, 0);
  // Swapping the two sides must flip the sign, so the order stays consistent even between two
  // kinds that both defer to the other.
  EXPECT_EQ(order, -contrary.Compare(lower, COMPARE_EXACT));
}

TEST(File, ReadingAMissingFileFailsAndCreatesNothing) {
  TemporaryFolder folder;
  const std::string path = folder / "missing.json";
  File file(path.c_str());
  String text;
  // Reading opens the file by itself, and the capture picks up the message of the failed attempt.
  ErrorCapture capture;
  EXPECT_EQ(file.Read(text, 0), 0);
  EXPECT_NE(capture.Text().find("FileSystem::OpenReadable - The file could not be opened for reading."),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(file.IsOpen());
}

TEST(File, WritingCreatesTheFoldersOfItsPath) {
  TemporaryFolder folder;
  const std::string path = folder / "out/sub/file.txt";
  {
    // The file is not opened explicitly: the first write does that and makes out and out/sub on
    // the way. The block closes it before the content is checked.
    File file(path.c_str());
    EXPECT_EQ(file.Write(String("data"), 0), 4);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder / "out/sub"));
  EXPECT_EQ(folder.Read("out/sub/file.txt"), "data");
}

TEST(File, AWholeFileWriteLeavesNoStaleBytes) {
  TemporaryFolder folder;
  const std::string path = folder.Write("file", "abc");
  {
    File file(path.c_str());
    // Opening with the write mode empties the file first, so "abc" becomes "x" and not "xbc".
    ASSERT_TRUE(file.Open(MODE_WRITE | TYPE_BINARY | OPTIONS_WRITE));
    EXPECT_EQ(file.Write("x", 1), 1);
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(folder.Read("file"), "x");

  // Without the open, the first write updates the file from its start.
  folder.Write("file", "abc");
  {
    File file(path.c_str());
    EXPECT_EQ(file.Write("x", 1), 1);
  }
  EXPECT_EQ(folder.Read("file"), "xbc");
}

TEST(File, ReadsEverythingThroughItsReader) {
  TemporaryFolder folder;
  // The letters repeat every 26 bytes, so a lost or doubled block shows as a shift. A block of
  // 4096 bytes would move the letters by 14.
  std::string bytes(20000, 0);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('a' + i % 26);
  const std::string path = folder.Write("big", bytes);
  File file(path.c_str());
  String text;
  EXPECT_EQ(file.Read(text, 0), 20000);
  EXPECT_EQ(Text(text), bytes);
  EXPECT_TRUE(file.IsEnd());
}
