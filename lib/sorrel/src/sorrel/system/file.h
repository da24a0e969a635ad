#pragma once

// Files: FileName, a path normalised and split into its folder and name
// parts; File, a named file that is also a Reader and a Writer; FileSystem,
// the storage a File forwards every operation to; and FileMode, the open
// modes.
//
//   File token("/run/app/token");              // DriveFile: the local disk
//   token.Open(MODE_WRITE | TYPE_BINARY | OPTIONS_WRITE);   // "wb": created or emptied
//   token.Write(text, 0);                      // the whole String
//   token.Close();
//
//   File config("settings.json");
//   String text;
//   config.Read(text, 0);                      // everything; 0 when missing
//
// A File does no input or output itself. It holds a shared FileSystem object
// and hands each operation to it with itself as the first argument, so the
// file system sees the path text and its parts; the state of an open stream
// belongs to that object (sorrel/system/storage/drive_file.h for the local
// disk, the object every constructor installs unless given another).
//
// Copies share the FileSystem object, and so its stream: a copy and its
// original read and write through one stream, and the destructor of every
// copy closes it. Do not copy a File while it is open unless the copies end
// together: once one copy is gone, the survivor's next Write opens the file
// anew (OpenWriteable, from its start) and overwrites what was written.
//
// Whole-file writers open with MODE_WRITE | TYPE_BINARY | OPTIONS_WRITE (0x94,
// "wb") first, so that
// a shorter text leaves no bytes of the old one behind: the first Write of a
// File that is not open goes through OpenWriteable, which opens an existing
// file for update from its start without emptying it.
//
// A File and its FileSystem object are used by one thread at a time.

#include "sorrel/generic/holder.h"
#include "sorrel/system/file_status.h"
#include "sorrel/system/path.h"
#include "sorrel/system/stream.h"

#include <initializer_list>

namespace Sorrel::System {

class File;

// Open modes: one value of four bit groups, read as the letters of a C
// library mode string (access letter, "+", type letter, flag letter).
// Combine them with |; each group is compared as a whole value, so a letter is
// added only when its group equals one listed value exactly.
enum FileMode : int {
  // Access (0x0E): "a", "w" or "r". An access of 0 counts as MODE_READ; any
  // other combination gives no letter and the open fails.
  MODE_APPEND = 0x02,
  MODE_WRITE = 0x04,
  MODE_READ = 0x08,
  // Type (0x30): "b" for exactly TYPE_BINARY, "t" for anything else. Text
  // and binary are the same on this platform.
  TYPE_BINARY = 0x10,
  TYPE_TEXT = 0x20,
  // Options (0x1C0): "+" after "w" or "a" for exactly OPTIONS_READ, after
  // "r" for exactly OPTIONS_WRITE, after any letter for exactly
  // OPTIONS_READWRITE. For Create: read-only when OPTIONS_READ is set without
  // OPTIONS_WRITE.
  OPTIONS_READ = 0x40,
  OPTIONS_WRITE = 0x80,
  OPTIONS_READWRITE = 0x100,
  // Flags (0x1E00): "S", "R", "T" or "D" for exactly one of them; access
  // hints that change nothing on this platform.
  FLAGS_SEQUENTIAL = 0x200,
  FLAGS_RANDOM = 0x400,
  FLAGS_TEMPORARY = 0x800,
  FLAGS_DELETE = 0x1000,
};

constexpr FileMode operator|(FileMode left, FileMode right) {
  return FileMode(int(left) | int(right));
}
constexpr FileMode operator&(FileMode left, FileMode right) {
  return FileMode(int(left) & int(right));
}

// A path whose text names a file, split into two parts that are sub-paths of
// it (sorrel/system/path.h), both with Keep set:
//  - FolderPath: the text before the last separator ("/" or "\"), without a
//    leading drive ("X:"), split into one sub-path per folder name;
//  - NamePath: the text after the last separator (the whole text when there
//    is none), without a leading drive.
// Both are views into the text and empty (inactive) when there is nothing to
// view. They belong to the tree: never Remove, Delete or Detach them.
//
// Normalisation runs on every construction and every Construct, in order:
//  1. the parts are released (their folder names deleted);
//  2. "//" becomes "/" and a pair of backslashes one backslash, until nothing
//     changes;
//  3. one trailing separator goes: "/" only when the text is longer than one
//     character ("/" alone stays), "\" whatever the length;
//  4. trailing blanks (space, tab, line feed, carriage return) go;
//  5. trailing dots of the last name go ("name..." becomes "name"), unless
//     that name is made of dots alone: ".", ".." and "a/.." stay as they are,
//     so stripping dots never turns a name into a folder's own or its
//     parent's;
//  6. the parts are placed. A drive is cut from the folder part before it is
//     split, so every folder name lies inside the folder part:
//     "C:\dir\file.txt" has the folder part "\dir" with the one name "dir".
// Normalising can still turn one name into another: blanks or a separator
// behind dots go, so "a/.. " (and "a/.." with a backslash behind) becomes
// "a/..", and "a/x." becomes "a/x". A path the system gave (an entry of a
// folder's listing) is therefore taken exactly as it stands
// (ConstructExact), and reaches the entry it names.
//
// String operations applied to the text afterwards (Append, Replace, ...)
// do not normalise or place the parts anew; the parts move with the text.
//
// A copy gets the other's text, with its parts at the other's offsets and the
// folder part split into folder names the same way. A FileName answers as a
// Path (it has no identity of its own).
class FileName : public Path {
public:
  // The parts, sub-paths of this path for its whole life.
  Path* const FolderPath;
  Path* const NamePath;

  // Each form normalises the text.
  FileName();
  FileName(const Sequence& text);
  FileName(const char* text);
  FileName(const char* data, int size);
  FileName(const FileName& name);
  ~FileName() override = default;

  // Copies the text and places the parts as the other's (see above).
  FileName& operator=(const FileName& name);

  // Replaces the text by a copy of (data, size), which may lie in this
  // text, and normalises.
  void Construct(const char* data, int size);
  // Replaces the text by a copy of (data, size), which may lie in this
  // text, exactly as it stands, and places the parts over it: the form for
  // a path the system gave.
  void ConstructExact(const char* data, int size);
  // Removes every ":", "*", "?", "\"", "<", ">" and "|", then normalises.
  void Sanitise();

  // The last folder name; the whole folder part when it has none.
  Substring Folder() const;
  // The whole folder part.
  Substring FolderPart() const;
  // The name part after its last "."; empty when it holds none.
  Substring Extension() const;

protected:
  void Normalise();

private:
  // Places both parts over the text as it stands (step 6 above).
  void Place();
  // Places a part over (offset, size) of the text; an empty range leaves it
  // inactive. The folder part is then split into its folder names.
  void PlaceFolder(int offset, int size);
  void PlaceName(int offset, int size);
};

// The storage behind a File. Every operation takes the File first: its text
// is the path, its parts the folder and the name. The defaults below are
// built on the abstract operations; the local disk's is DriveFile.
class FileSystem : public Kind {
public:
  ~FileSystem() override = default;

  // Lets go of what the object holds for the file (DriveFile closes its
  // stream); does nothing here.
  virtual void Release(File& file);

  // Opens with the four groups of a mode, closing a stream already open.
  virtual bool Open(File& file, FileMode access, FileMode type, FileMode options,
                    FileMode flags) = 0;
  // Splits the mode into its groups (access 0x0E, type 0x30, options 0x1C0,
  // flags 0x1E00) for the form above.
  virtual bool Open(File& file, FileMode mode);
  // True when the file is open, or opens with MODE_READ | TYPE_BINARY |
  // OPTIONS_READWRITE (0x118, "r+b") or else with OPTIONS_READ (0x58,
  // "rb"), and then IsReadable. Otherwise false after the line "FileSystem::OpenReadable
  // - The file could not be opened for reading.\n". A missing file is never
  // created here. A refusal leaves nothing open (see OpenFor).
  virtual bool OpenReadable(File& file);
  // True when the file is open, or opens with "r+b" (MODE_READ |
  // TYPE_BINARY | OPTIONS_READWRITE, 0x118, then with OPTIONS_WRITE, 0x98)
  // or else MODE_WRITE | TYPE_BINARY | OPTIONS_WRITE (0x94, "wb"), and then
  // IsWriteable. Otherwise false
  // after "FileSystem::OpenWriteable - The file could not be opened for
  // writing.\n". An existing file is opened for update at its start and
  // keeps its bytes; only one that cannot be opened for update is created
  // (or emptied) by "wb". A refusal leaves nothing open (see OpenFor).
  virtual bool OpenWriteable(File& file);
  virtual bool Close(File& file) = 0;
  // The number of bytes moved.
  virtual int Read(File& file, char* data, int size) = 0;
  virtual int Write(File& file, const char* data, int size) = 0;
  // Appends one line to the String, reading one byte at a time, and answers
  // the characters appended: up to a "\n" or "\r" (neither appended nor
  // counted) or the end. The String is not emptied first.
  virtual int ReadLine(File& file, String& line);
  // One line into the buffer, terminated, without its line end; its length.
  virtual int ReadLine(File& file, char* data, int size) = 0;
  // The bytes and a line feed; the bytes written.
  virtual int WriteLine(File& file, const char* data, int size) = 0;
  virtual bool Flush(File& file) = 0;
  // Creates the file, or empties an existing one, without opening it.
  virtual bool Create(File& file, FileMode options) = 0;
  virtual bool Delete(File& file) = 0;
  // Empties the open file.
  virtual bool Truncate(File& file) = 0;
  // Gives the file the name (data, size); the File keeps its text.
  virtual bool Rename(File& file, const char* data, int size) = 0;
  // Origin below 0: from the start, 0: from here, above 0: from the end;
  // answers the position reached.
  virtual int Seek(File& file, int position, int origin) = 0;
  virtual bool IsEnd(File& file) = 0;
  virtual int HasError(File& file) = 0;
  virtual bool Exists(File& file) = 0;
  virtual bool IsOpen(File& file) = 0;
  virtual bool IsClosed(File& file) = 0;
  virtual bool IsReadable(File& file) = 0;
  virtual bool IsWriteable(File& file) = 0;
  // Fills the record and answers it.
  virtual FileStatus& Status(FileStatus& status, File& file) = 0;

protected:
  // OpenReadable (writing false) and OpenWriteable (true) with the modes
  // given, tried in turn. A stream that this call opened and the test then
  // refuses is closed again: left open, the next Read or Write would find
  // it open and go through, though the file was refused.
  bool OpenFor(File& file, std::initializer_list<FileMode> modes, bool writing);
};

// A named file: a FileName that forwards every file operation to its
// FileSystem object (see the top of this header). Without one (a File made
// from a null FileSystem pointer, or an empty holder) every operation answers
// false or 0 and every status is zeroed.
class File : public FileName, public Reader, public Writer {
public:
  static const Identity Family;

  // An empty name, or the name of a text (normalised), with a new DriveFile.
  File();
  File(const Sequence& text);
  File(const char* text);
  File(const char* data, int size);
  // An empty name with the given object, which the File takes over (deleted
  // with the last holder), or with the object of a holder, shared.
  explicit File(FileSystem* system);
  explicit File(const Generic::Shared<FileSystem*>& system);
  // The other's text and parts, sharing its object (no new DriveFile).
  File(const File& file);
  // Closes through the object, then lets it go.
  ~File() override;

  // The other's text and parts, sharing its object; the object held before
  // is let go (not closed).
  File& operator=(const File& file);

  // File's own identity; InstanceOf also accepts Path's and the text
  // family's.
  const Identity& Identify() const override;
  using FileName::InstanceOf;
  bool InstanceOf(const Identity& identity) const override;
  // As text, when the other is a File or of a family this File belongs to
  // (a Path, a String); otherwise the other's comparison with this File,
  // negated.
  int Compare(const Object& object, int mode) const override;

  // Closes through the object, then replaces the text and normalises.
  void Construct(const char* data, int size);
  // Closes through the object, then takes the text as it stands
  // (FileName::ConstructExact).
  void ConstructExact(const char* data, int size);

  // The object, shared by every copy.
  const Generic::Shared<FileSystem*>& Holder() const { return FileSystemHolder; }

  // The FileSystem operations of the same names, with this File first.
  virtual bool Open(FileMode access, FileMode type, FileMode options, FileMode flags);
  virtual bool Open(FileMode mode);
  virtual bool OpenReadable();
  virtual bool OpenWriteable();
  virtual bool Close();
  virtual int ReadLine(char* data, int size);
  virtual int ReadLine(String& line);
  virtual int WriteLine(const char* data, int size);
  virtual bool Flush();
  virtual bool Create(FileMode options);
  virtual bool Delete();
  virtual bool Truncate();
  virtual bool Rename(const char* data, int size);

  int Seek(int position, int origin);
  bool IsEnd();
  int HasError();
  bool Exists();
  bool IsOpen();
  bool IsClosed();
  // The record, zeroed without an object.
  FileStatus Status();
  // Fills the record; false (and the record zeroed) without an object.
  bool Status(FileStatus& status);

  // The Reader and the Writer: reads and writes through the object, which
  // opens the file on the first of them.
  using Reader::Read;
  using Writer::Write;
  // While a stream is open, whether it is short of its end and free of
  // errors, whatever has become of its path since (renamed, deleted,
  // replaced), so that a whole read takes everything the open file holds;
  // before, the object's IsReadable of the file.
  bool IsReadable() override;
  // Reader's, but a read that the stream's error mark ends (a folder, a
  // failing disk) gives no text: "File::Read - Could not read file.
  // \"%s\".\n", the String emptied and 0, rather than the bytes before the
  // failure as if they were all. The error mark stays (HasError). A stream
  // in error before the read is read as Reader's.
  int Read(String& string, int amount) override;
  int Read(char* data, int size) override;
  bool IsWriteable() override;
  int Write(const char* data, int size) override;

private:
  Generic::Shared<FileSystem*> FileSystemHolder;

  FileSystem* Held() const { return FileSystemHolder.Value(); }
};

} // namespace Sorrel::System
