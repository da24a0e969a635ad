/*
 * Carries out file operations on one C library stream, with Handle as the state they share: null
 * means closed. Read, Write, both line reads, Seek and Status open the stream first when it is
 * null, and reads and writes then pass through Turn, which needs it open. Open releases any
 * earlier stream, turns the mode into a mode string and may try twice. Create, Delete, Rename and
 * Exists work on the path and leave the stream alone.
 */
#include "sorrel/system/storage/drive_file.h"

#include "sorrel/platform/native/native_file.h"
#include "sorrel/system/console.h"
#include "sorrel/system/storage/filesystem_folder.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace Sorrel::System {

using namespace Platform::Native;

namespace {

// The characters of a text for a "%s" of a log line; "" for none.
const char* Text(const Sequence& text) {
  // Both a null text and a null from Print end up as "", because passing a null pointer for "%s"
  // is undefined.
  const char* printed = text.IsNull() ? nullptr : text.Print();
  return printed ? printed : "";
}

// A negative size cast straight to size_t would become a huge count, so it is taken as 0.
size_t Count(const Sequence& text) { return text.Size > 0 ? static_cast<size_t>(text.Size) : 0; }

// The room of one line read into a String.
constexpr int LineChunk = 256;

// The largest current folder asked for: far beyond any the system reports.
constexpr int LargestFolder = 1 << 16;

// Creates the folders of a file's path. Answers whether there were any to
// create (that is, whether trying again can help).
bool CreateFolders(const File& file) {
  const FileName name(file.Data, file.Size);
  if (name.FolderPart().IsEmpty())
    return false;
  FilesystemFolder folders;
  // The outcome of creating the folders is not looked at here; the caller's second attempt at the
  // file decides.
  folders.Create(name.FolderPart());
  return true;
}

} // namespace

constinit const Identity DriveFile::Family;

DriveFile::~DriveFile() {
  // Nobody is left to hear of a failure.
  if (Handle)
    (void)NativeFileClose(Handle);
}

const Identity& DriveFile::Identify() const { return Family; }

String DriveFile::ModeText(FileMode access, FileMode type, FileMode options, FileMode flags) {
  // Each flag names the option that adds "+" to the opposite kind of access: MODE_WRITE with
  // OPTIONS_READ gives "w+", while MODE_READ with OPTIONS_READ stays "r". With TYPE_BINARY and no
  // flag the first becomes "w+b".
  const bool writes = options == OPTIONS_READ || options == OPTIONS_READWRITE;
  const bool reads = options == OPTIONS_WRITE || options == OPTIONS_READWRITE;
  String text;
  switch (access) {
  case MODE_APPEND:
    text = writes ? "a+" : "a";
    break;
  case MODE_WRITE:
    text = writes ? "w+" : "w";
    break;
  case MODE_READ:
    text = reads ? "r+" : "r";
    break;
  default:
    return text;
  }
  text.Append(type == TYPE_BINARY ? 'b' : 't');
  switch (flags) {
  case FLAGS_TEMPORARY:
    text.Append('T');
    break;
  case FLAGS_SEQUENTIAL:
    text.Append('S');
    break;
  case FLAGS_RANDOM:
    text.Append('R');
    break;
  case FLAGS_DELETE:
    text.Append('D');
    break;
  default:
    break;
  }
  return text;
}

void DriveFile::Release(File& file) { Close(file); }

bool DriveFile::Open(File& file, FileMode access, FileMode type, FileMode options, FileMode flags) {
  if (file.IsEmpty()) {
    SORREL_ERROR("DriveFile::Open - Could not open file with no name. \"%s\".\n", Text(file));
    return false;
  }
  if (access == 0)
    access = MODE_READ;
  // Closing first leaves Handle null, so the check after the attempts cannot mistake the earlier
  // stream for a new one. A mode with an empty mode string skips the attempts and fails at that
  // same check.
  Release(file);
  LastMode = access | type | options | flags;
  const String mode = ModeText(access, type, options, flags);
  if (!mode.IsEmpty()) {
    const auto open = [&] {
      return (Reading && access == MODE_READ ? NativeFileOpenToRead : NativeFileOpen)(
                 file.Data, Count(file), mode.Data, Handle) == 0;
    };
    // The second attempt's result is dropped because Handle is tested next.
    if (!open() && (access & MODE_WRITE) && CreateFolders(file))
      open();
  }
  if (!Handle) {
    SORREL_ERROR("DriveFile::Open - Could not open file. \"%s\".\n", Text(file));
    return false;
  }
  return true;
}

bool DriveFile::OpenReadable(File& file) {
  // Reading carries the request through the base class's OpenReadable into Open, whose parameters
  // have no room for it. It must be cleared again, or a later plain Open with MODE_READ would take
  // the reading-only route too.
  Reading = true;
  const bool open = FileSystem::OpenReadable(file);
  Reading = false;
  return open;
}

bool DriveFile::Close(File&) {
  if (!Handle)
    return false;
  std::FILE* stream = Handle;
  Handle = nullptr;
  // A newly opened stream has no direction yet, so its first read or write needs no seek.
  Last = Direction::NONE;
  return NativeFileClose(stream) == 0;
}

void DriveFile::Turn(Direction direction) {
  if (Last != Direction::NONE && Last != direction)
    std::fseek(Handle, 0, SEEK_CUR);
  Last = direction;
}

int DriveFile::Read(File& file, char* data, int size) {
  if (!data || size <= 0) {
    SORREL_ERROR("DriveFile::Read - The destination is null or has zero size.\n");
    return 0;
  }
  if (!Handle && !OpenReadable(file))
    return 0;
  Turn(Direction::READING);
  // With items of one byte the result is a byte count; a short count means the end of the file or
  // an error, which IsEnd and HasError tell apart.
  return static_cast<int>(std::fread(data, 1, static_cast<size_t>(size), Handle));
}

int DriveFile::Write(File& file, const char* data, int size) {
  if (!data || size <= 0) {
    SORREL_ERROR("DriveFile::Write - The source is null or has zero size.\n");
    return 0;
  }
  if (!Handle && !OpenWriteable(file))
    return 0;
  Turn(Direction::WRITING);
  return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(size), Handle));
}

int DriveFile::ReadLine(File& file, String& line) {
  if (!Handle && !OpenReadable(file))
    return 0;
  Turn(Direction::READING);
  line.Erase();
  char chunk[LineChunk];
  while (std::fgets(chunk, LineChunk, Handle)) {
    const int count = static_cast<int>(std::strlen(chunk));
    // A chunk holds at most 255 characters. A line of 300 and its line feed arrives as 255, then
    // 46, and the second, being short, ends the loop. A full chunk that ends in a line feed must
    // stop it as well, or the next line would be joined on. A count of 0 is caught by the first
    // test, before the index could be -1.
    line.Append(chunk, count);
    // Short of the room: the line ended, or the file did.
    if (count < LineChunk - 1 || chunk[count - 1] == '\n')
      break;
  }
  while (line.EndsWith('\n') || line.EndsWith('\r'))
    line.Right(-1);
  return line.Size;
}

int DriveFile::ReadLine(File& file, char* data, int size) {
  if (!data || size <= 0) {
    SORREL_ERROR("DriveFile::ReadLine - The destination is null or has zero size.\n");
    return 0;
  }
  // Terminating the buffer up front gives the caller an empty text even when the open fails or
  // fgets meets the end at once, since fgets then leaves the buffer untouched.
  data[0] = 0;
  if (!Handle && !OpenReadable(file))
    return 0;
  Turn(Direction::READING);
  if (!std::fgets(data, size, Handle))
    return 0;
  int length = static_cast<int>(std::strlen(data));
  while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r'))
    data[--length] = 0;
  return length;
}

int DriveFile::WriteLine(File& file, const char* data, int size) {
  const int written = Write(file, data, size);
  // After a partial write no line feed is added, so the broken line is not closed as if it were
  // whole.
  if (written != size)
    return written;
  return Write(file, "\n", 1) == 1 ? size + 1 : size;
}

bool DriveFile::Flush(File&) { return std::fflush(Handle) == 0; }

bool DriveFile::Create(File& file, FileMode options) {
  const bool writeable = !(options & OPTIONS_READ) || (options & OPTIONS_WRITE);
  int error = NativeFileCreate(file.Data, Count(file), writeable);
  if (error != 0 && (file.IndexOf('/') >= 0 || file.IndexOf('\\') >= 0) && CreateFolders(file))
    error = NativeFileCreate(file.Data, Count(file), writeable);
  return error == 0;
}

bool DriveFile::Delete(File& file) {
  const int error = NativeFileDelete(file.Data, Count(file));
  // Removing the name first, rather than asking whether it exists, also
  // removes a symbolic link whose target is gone.
  if (error == 0 || error == ENOENT || error == ENOTDIR)
    return true;
  SORREL_ERROR("DriveFile::Delete - Could not delete file. \"%s\"\n", Text(file));
  return false;
}

bool DriveFile::Truncate(File& file) {
  if (!Handle)
    return false;
  // Rewinding comes before the cut: it writes out buffered bytes, which would otherwise land in
  // the emptied file later, and puts the position at 0, so that the next write leaves no gap at
  // the front.
  Seek(file, 0, -1);
  return NativeFileTruncate(Handle, 0) == 0;
}

bool DriveFile::Rename(File& file, const char* data, int size) {
  const Substring name(data, data && size > 0 ? size : 0);
  if (NativeFileRename(file.Data, Count(file), name.Data, Count(name)) == 0)
    return true;
  SORREL_ERROR("DriveFile::Rename - Could not rename file. \"%s\" to \"%s\"\n", Text(file), Text(name));
  return false;
}

int DriveFile::Seek(File& file, int position, int origin) {
  if (!Handle && !Open(file, MODE_READ | TYPE_BINARY | OPTIONS_READWRITE)) {
    SORREL_ERROR("DriveFile::Seek - The file does not exist or could not be opened for seeking.\n");
    return 0;
  }
  // A seek is what lets the stream change direction.
  Last = Direction::NONE;
  if (position == 0 && origin == -1) {
    std::rewind(Handle);
    return 0;
  }
  // A position of -10 with origin 1 in a file of 100 bytes reaches 90.
  const int whence = origin < 0 ? SEEK_SET : origin == 0 ? SEEK_CUR : SEEK_END;
  if (std::fseek(Handle, position, whence) != 0)
    SORREL_ERROR("DriveFile::Seek - Could not seek with position %d, origin %d.\n", position, origin);
  // The position is asked for even after a failed seek, so the answer is where the stream really
  // stands; a failing ftell passes through as -1.
  const long reached = std::ftell(Handle);
  return reached > INT_MAX ? INT_MAX : static_cast<int>(reached);
}

// The end mark is set by a read that runs into the end, not by reaching it: after a Read of
// exactly 10 bytes from a file of 10 this is still false, and the next Read sets it.
bool DriveFile::IsEnd(File&) { return Handle && std::feof(Handle); }

int DriveFile::HasError(File&) { return Handle ? std::ferror(Handle) : 0; }

bool DriveFile::IsOpen(File&) { return Handle != nullptr; }

bool DriveFile::IsClosed(File&) { return Handle == nullptr; }

bool DriveFile::Exists(File& file) { return FileStatus(file).Exists; }

bool DriveFile::IsReadable(File& file) { return (FileStatus(file).Mode & 0x100) != 0; }

bool DriveFile::IsWriteable(File& file) { return (FileStatus(file).Mode & 0x80) != 0; }

FileStatus& DriveFile::Status(FileStatus& status, File& file) {
  // Clearing first means that a failed open or status query hands back an empty record instead of
  // the caller's old values.
  status.Clear();
  if (!Handle && !Open(file, MODE_READ | TYPE_BINARY | OPTIONS_READWRITE)) {
    SORREL_ERROR("DriveFile::Status - The file does not exist or could not be opened for status.\n");
    return status;
  }
  NativeFileStatus native;
  if (NativeFileStatusOfStream(Handle, native) == 0)
    status = FileStatus(native, true);
  return status;
}

bool CurrentFolder(String& folder) {
  String buffer;
  // The room doubles from 260, so the last size tried is 33280, as 66560 passes the limit. Only
  // ERANGE, a buffer too small, is worth another round.
  for (int room = 260; room <= LargestFolder; room *= 2) {
    buffer.Allocate(room);
    const int error = NativeCurrentFolder(buffer.Data, static_cast<size_t>(buffer.Allocated));
    if (error == 0) {
      // The caller's String is written only here, after success, which keeps it intact on failure.
      folder.Construct(buffer.Data);
      return true;
    }
    if (error != ERANGE)
      return false;
  }
  return false;
}

bool StatusOf(const Sequence& path, FileStatus& status) {
  status = FileStatus(path);
  return true;
}

} // namespace Sorrel::System
