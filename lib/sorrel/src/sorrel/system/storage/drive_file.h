#pragma once

// DriveFile: the FileSystem of the local disk, over one C library stream,
// and two free functions of the disk: CurrentFolder and StatusOf.
//
// Every File that is not handed another object makes a DriveFile, and all
// copies of that File share it and its stream. The stream opens on demand:
// Read and the line reads through OpenReadable, Write through
// OpenWriteable, Seek and Status with MODE_READ | TYPE_BINARY |
// OPTIONS_READWRITE ("r+b"). Open closes a stream already open first.
// Once open, a stream reads and writes the file it opened, whatever
// becomes of its path.
//
// Modes become C library mode strings (ModeText): "r", "w" or "a", "+", then
// "b" or "t", then a flag letter. Text and binary are the same here, and the
// flag letters change nothing; every stream is close-on-exec, so a program
// the process starts inherits none.
//
// Failures answer false or 0 after one error line, as each operation says;
// the texts are the system's own and stay as they are. An open for writing
// whose folder is missing creates the folders of the path and tries once
// more; nothing else is retried.
//
// The disk's rules, stricter than the C library's:
//  - Rename never replaces: onto an existing name it fails and both files
//    stay as they were;
//  - Delete removes files and symbolic links, never a folder, and deleting
//    something that is not there succeeds;
//  - Close forgets the stream even when closing it fails (the C library has
//    let go of it either way), so no call reaches a closed stream.
//
// A DriveFile is used by one thread at a time, like its File.

#include "sorrel/system/file.h"

#include <cstdio>

namespace Sorrel::System {

class DriveFile : public FileSystem {
public:
  static const Identity Family;

  DriveFile() = default;
  DriveFile(const DriveFile&) = delete;
  DriveFile& operator=(const DriveFile&) = delete;
  // Closes a stream still open: no File can reach it any more.
  ~DriveFile() override;

  const Identity& Identify() const override;

  // The C library mode string of the four groups of a mode: "a", "w" or "r"
  // (with "+" for the options that call for it), "b" for exactly
  // TYPE_BINARY or else "t", and "T", "S", "R" or "D" for exactly one flag.
  // Empty when the access is not exactly one access bit (0 included: Open
  // reads an access of 0 as MODE_READ before it asks).
  static String ModeText(FileMode access, FileMode type, FileMode options, FileMode flags);

  // The last mode given to Open (an access of 0 as MODE_READ); 0 before the
  // first.
  FileMode Mode() const { return LastMode; }

  // Close.
  void Release(File& file) override;

  using FileSystem::Open;
  // Opens the file's text with the mode's string. An empty text: "DriveFile::
  // Open - Could not open file with no name. \"%s\".\n" and false, leaving an
  // open stream alone. Otherwise the open stream is closed first. When the
  // open fails for a mode with MODE_WRITE, the folders of the path are
  // created (FilesystemFolder::Create) and the open is tried once more; a
  // failure then gives "DriveFile::Open - Could not open file. \"%s\".\n".
  bool Open(File& file, FileMode access, FileMode type, FileMode options, FileMode flags) override;
  // FileSystem's ("r+b", else "rb"), except that a pipe opens for reading
  // alone: opened for update, it would have a writer in this process, and
  // its data would never end. The kind is asked of the entry being opened,
  // not of the path before (NativeFileOpenToRead), and the open of a pipe
  // waits for a writer. A device opens as any file does; a folder opens as
  // the C library opens one ("rb"), and every read of it then fails
  // (File::Read tells so).
  bool OpenReadable(File& file) override;
  // True when a stream was open and closed without error; the stream is gone
  // afterwards either way. False, silently, when none was open.
  bool Close(File& file) override;

  // One buffered read (write) of up to `size` bytes, opening the file first
  // when no stream is open. A null buffer or a size below 1 gives
  // "DriveFile::Read - The destination is null or has zero size.\n"
  // ("DriveFile::Write - The source is null or has zero size.\n") and 0.
  // A stream open for update turns between reading and writing by itself.
  int Read(File& file, char* data, int size) override;
  int Write(File& file, const char* data, int size) override;
  // The next line, read in chunks of the C library's line read; its line
  // end ("\n" and "\r" characters at its end) removed. The String is
  // emptied first (Erase) and answers its new Size; 0, with the String
  // untouched, when the file cannot be opened. A zero byte ends what a chunk
  // gives of the line. An empty line and the end of the file both answer 0
  // (IsEnd tells them apart).
  int ReadLine(File& file, String& line) override;
  // At most size - 1 characters up to and including a line feed, then
  // terminated, with the line end replaced by zeros; the length left. A
  // null buffer or a size below 1: "DriveFile::ReadLine - The destination is
  // null or has zero size.\n" and 0. A size of 1 reads nothing.
  int ReadLine(File& file, char* data, int size) override;
  // Write, then one line feed when all the bytes went out: size + 1, or
  // size when the line feed failed, or what Write wrote.
  int WriteLine(File& file, const char* data, int size) override;
  // Flushes the stream (every output stream of the process when none is
  // open); false when buffered bytes could not be written.
  bool Flush(File& file) override;
  // Creates the file, or empties an existing one, without opening it:
  // read-only when the options hold OPTIONS_READ without OPTIONS_WRITE,
  // readable and writeable otherwise. When that fails for a text with a
  // separator, the folders of the path are created and it is tried once
  // more.
  bool Create(File& file, FileMode options) override;
  // True when the file is gone afterwards: removed, or not there at all.
  // Anything else (a folder, no permission): "DriveFile::Delete - Could not
  // delete file. \"%s\"\n" and false. An open stream is not closed.
  bool Delete(File& file) override;
  // Empties the open file from its start; false without an open stream.
  bool Truncate(File& file) override;
  // Gives the file the name (data, size), never replacing an existing one:
  // "DriveFile::Rename - Could not rename file. \"%s\" to \"%s\"\n" and false
  // on failure. The File keeps its text and its stream.
  bool Rename(File& file, const char* data, int size) override;
  // Opens with "r+b" when no stream is open ("DriveFile::Seek - The file does
  // not exist or could not be opened for seeking.\n" and 0 when that fails).
  // Position 0 from origin -1 rewinds (and clears the end and error marks);
  // otherwise the seek goes from the start (origin below 0), from here (0)
  // or from the end (above 0), and a failure gives "DriveFile::Seek - Could
  // not seek with position %d, origin %d.\n". Answers the position reached
  // (the largest int for one beyond it).
  int Seek(File& file, int position, int origin) override;
  // The stream's end and error marks; false and 0 without a stream.
  bool IsEnd(File& file) override;
  int HasError(File& file) override;
  bool IsOpen(File& file) override;
  bool IsClosed(File& file) override;
  // From the status of the file's text, not the stream: whether it exists,
  // and its owner read (0x100) and write (0x80) bits. A missing file answers
  // false to all three, with no line. (File::IsReadable asks the stream
  // instead while one is open.)
  bool Exists(File& file) override;
  bool IsReadable(File& file) override;
  bool IsWriteable(File& file) override;
  // The status of the open stream's file, opening it with "r+b" first when
  // none is open (and leaving it open). That open failing: "DriveFile::Status
  // - The file does not exist or could not be opened for status.\n" and a
  // zeroed record.
  FileStatus& Status(FileStatus& status, File& file) override;

private:
  // The way the stream moved bytes last: the C library needs a seek between
  // a write and a read, in either order.
  enum class Direction { NONE, READING, WRITING };

  std::FILE* Handle = nullptr;
  FileMode LastMode = FileMode(0);
  // Set while OpenReadable opens: Open then opens a pipe for reading alone.
  bool Reading = false;
  Direction Last = Direction::NONE;

  // Seeks where the stream changes direction, then records the new one.
  void Turn(Direction direction);
};

// The process's current folder into the String; false, leaving it as it
// was, when the C library cannot tell it.
bool CurrentFolder(String& folder);

// The status of a path text into the record; true.
bool StatusOf(const Sequence& path, FileStatus& status);

} // namespace Sorrel::System
