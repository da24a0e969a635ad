/*
 * Turns a text into a path with a folder part and a name part, and passes file operations on to a
 * storage object. The parts are views placed by offset, so the text is brought into its final form
 * first and Place or the copy assignment sets them afterwards. File adds a shared FileSystem,
 * fetched through Held() and tested for null before use, and gives itself as the argument.
 * FileSystem supplies defaults for opening and line reading on top of the operations a concrete
 * storage implements.
 */
#include "sorrel/system/file.h"

#include "sorrel/system/console.h"
#include "sorrel/system/storage/drive_file.h"

#include <algorithm>
#include <climits>

namespace Sorrel::System {

namespace {

// A drive ("X:") at the front of a text.
bool HasDrive(const char* data, int size) { return size >= 2 && data[1] == ':'; }

} // namespace

// FileName

FileName::FileName() : FolderPath(new Path(true)), NamePath(new Path(true)) {
  // The tree owns both parts from here on, so the destructor has nothing of its own to delete.
  Append(FolderPath);
  Append(NamePath);
}

FileName::FileName(const Sequence& text) : FileName(text.Data, text.Size) {}

FileName::FileName(const char* text) : FileName(text, Length(text)) {}

FileName::FileName(const char* data, int size) : FileName() { Construct(data, size); }

FileName::FileName(const FileName& name) : FileName() { *this = name; }

FileName& FileName::operator=(const FileName& name) {
  if (this == &name)
    return *this;
  // Clears the sub-paths (the parts stay, inactive), then copies the text.
  Path::operator=(name);
  // The other's part points into the other's buffer, so its distance from the start is what
  // carries over: in "/run/app/token" the folder part is offset 0, size 8, and the name offset 9,
  // size 5. Nothing is normalised, so a text taken by ConstructExact is copied unchanged.
  if (!name.FolderPath->IsEmpty())
    PlaceFolder(static_cast<int>(name.FolderPath->Data - name.Data), name.FolderPath->Size);
  if (!name.NamePath->IsEmpty())
    PlaceName(static_cast<int>(name.NamePath->Data - name.Data), name.NamePath->Size);
  return *this;
}

void FileName::Construct(const char* data, int size) {
  // Copies text of this tree aside before it clears the sub-paths.
  Path::operator=(Substring(data, size));
  Normalise();
}

void FileName::ConstructExact(const char* data, int size) {
  Path::operator=(Substring(data, size));
  FolderPath->Release();
  NamePath->Release();
  Place();
}

// The colon of a drive goes as well: "C:\dir\f.txt" becomes "C\dir\f.txt", and "C" is then a
// folder name.
void FileName::Sanitise() {
  FolderPath->Release();
  NamePath->Release();
  Translate(":*?\"<>|", "");
  Normalise();
}

Substring FileName::Folder() const {
  const Path* last = FolderPath->Last();
  return last && last->IsActivated() ? Substring(*last) : Substring(*FolderPath);
}

Substring FileName::FolderPart() const { return Substring(*FolderPath); }

// Searching the name part alone keeps dots in folder names out: "a.b/c" has no extension,
// "x.tar.gz" has "gz".
Substring FileName::Extension() const {
  const int dot = NamePath->LastIndexOf('.');
  return dot < 0 ? Substring() : NamePath->Slice(dot + 1);
}

void FileName::Normalise() {
  FolderPath->Release();
  NamePath->Release();
  if (IsEmpty())
    return;
  // Replacing can leave a new pair behind, so the passes repeat until one no longer shortens the
  // text. Starting at -1 forces the first pass.
  for (int before = -1; before != Size;) {
    before = Size;
    Replace("//", "/");
    Replace("\\\\", "\\");
  }
  if ((Size > 1 && EndsWith('/')) || EndsWith('\\'))
    Right(-1);
  TrimRight(" \t\n\r");
  const int separator = std::max(LastIndexOf('/'), LastIndexOf('\\'));
  // Trailing dots go from ordinary names only: stripping them from "..."
  // would turn a name into the parent folder.
  const Substring name = Slice(separator + 1);
  bool dotsAlone = true;
  for (int index = 0; index < name.Size && dotsAlone; ++index)
    dotsAlone = name.Data[index] == '.';
  // dotsAlone was settled before the first dot goes. A name that enters the loop holds some other
  // character, and the loop stops there at the latest.
  while (!dotsAlone && EndsWith('.'))
    Right(-1);
  Place();
}

void FileName::Place() {
  if (IsEmpty())
    return;
  const int separator = std::max(LastIndexOf('/'), LastIndexOf('\\'));
  if (separator < 0) {
    const int drive = HasDrive(Data, Size) ? 2 : 0;
    PlaceName(drive, Size - drive);
    return;
  }
  // In "C:\dir\file.txt" the last separator is at 6 and the drive takes 2, so the folder part is
  // offset 2, size 4, and the name starts at 7. A separator at 0, as in "/token", gives size 0 and
  // leaves the folder part inactive.
  const int drive = HasDrive(Data, separator) ? 2 : 0;
  PlaceFolder(drive, separator - drive);
  PlaceName(separator + 1, Size - separator - 1);
}

void FileName::PlaceFolder(int offset, int size) {
  if (size <= 0)
    return;
  FolderPath->Assign(Data + offset, size);
  // Two splits, one for each separator, so that a path mixing them still yields single folder
  // names.
  FolderPath->Split("/", false, false);
  FolderPath->Split("\\", false, false);
}

void FileName::PlaceName(int offset, int size) {
  if (size > 0)
    NamePath->Assign(Data + offset, size);
}

// FileSystem

void FileSystem::Release(File&) {}

// 0x94 splits into access 0x04, type 0x10, options 0x80 and flags 0.
bool FileSystem::Open(File& file, FileMode mode) {
  return Open(file, mode & FileMode(0x0E), mode & FileMode(0x30), mode & FileMode(0x1C0),
              mode & FileMode(0x1E00));
}

bool FileSystem::OpenReadable(File& file) {
  return OpenFor(file, {MODE_READ | TYPE_BINARY | OPTIONS_READWRITE, MODE_READ | TYPE_BINARY | OPTIONS_READ},
                 false);
}

bool FileSystem::OpenWriteable(File& file) {
  return OpenFor(file,
                 {MODE_READ | TYPE_BINARY | OPTIONS_READWRITE, MODE_READ | TYPE_BINARY | OPTIONS_WRITE,
                  MODE_WRITE | TYPE_BINARY | OPTIONS_WRITE},
                 true);
}

bool FileSystem::OpenFor(File& file, std::initializer_list<FileMode> modes, bool writing) {
  // Remembered so that a refusal closes just what this call opened; a stream the caller had open
  // stays open. An open file also skips the modes altogether and goes straight to the test.
  const bool wasOpen = IsOpen(file);
  bool open = wasOpen;
  for (const FileMode* mode = modes.begin(); !open && mode != modes.end(); ++mode)
    open = Open(file, *mode);
  if (open && (writing ? IsWriteable(file) : IsReadable(file)))
    return true;
  if (open && !wasOpen)
    Close(file);
  if (writing)
    SORREL_ERROR("FileSystem::OpenWriteable - The file could not be opened for writing.\n");
  else
    SORREL_ERROR("FileSystem::OpenReadable - The file could not be opened for reading.\n");
  return false;
}

// An answer of 0 can mean an empty line, the end or a failed read; the count alone does not tell
// them apart.
int FileSystem::ReadLine(File& file, String& line) {
  int count = 0;
  char character = 0;
  while (Read(file, &character, 1) == 1 && character != '\n' && character != '\r') {
    line.Append(character);
    ++count;
  }
  return count;
}

// File

constinit const Identity File::Family;

File::File() : FileSystemHolder(new DriveFile) {}

File::File(const Sequence& text) : FileName(text), FileSystemHolder(new DriveFile) {}

File::File(const char* text) : FileName(text), FileSystemHolder(new DriveFile) {}

File::File(const char* data, int size) : FileName(data, size), FileSystemHolder(new DriveFile) {}

File::File(FileSystem* system) : FileSystemHolder(system) {}

File::File(const Generic::Shared<FileSystem*>& system) : FileSystemHolder(system) {}

// Disposable is a virtual base, so the most derived class has to initialise it. The holder starts
// empty and the assignment then shares the other's object.
File::File(const File& file) : Disposable(), FileName(), Reader(), Writer() { *this = file; }

// Closing in the body matters: the path and the holder still exist here and are destroyed after
// it.
File::~File() {
  if (FileSystem* system = Held())
    system->Close(*this);
}

File& File::operator=(const File& file) {
  if (this != &file) {
    FileName::operator=(file);
    FileSystemHolder = file.FileSystemHolder;
  }
  return *this;
}

const Identity& File::Identify() const { return Family; }

bool File::InstanceOf(const Identity& identity) const {
  return &identity == &Family || FileName::InstanceOf(identity);
}

int File::Compare(const Object& object, int mode) const {
  if (object.InstanceOf(Family) || InstanceOf(object.Identify()))
    return FileName::Compare(object, mode);
  // The other kind orders itself against this File. Should it answer by the
  // same rule, the call would come back here: the second visit takes the
  // order of the addresses instead.
  thread_local bool asking = false;
  // The flag is kept per thread, so a comparison running in one thread does not change the outcome
  // in another.
  if (asking)
    return Object::Compare(object, mode);
  asking = true;
  const int order = object.Compare(*this, mode);
  asking = false;
  // INT_MIN has no positive counterpart in an int, so negating it would overflow; INT_MAX keeps
  // the sign right.
  return order == INT_MIN ? INT_MAX : -order;
}

// The close comes before the new text because the storage is handed this File and sees its path.
void File::Construct(const char* data, int size) {
  if (FileSystem* system = Held())
    system->Close(*this);
  FileName::Construct(data, size);
}

void File::ConstructExact(const char* data, int size) {
  if (FileSystem* system = Held())
    system->Close(*this);
  FileName::ConstructExact(data, size);
}

bool File::Open(FileMode access, FileMode type, FileMode options, FileMode flags) {
  FileSystem* system = Held();
  return system && system->Open(*this, access, type, options, flags);
}

bool File::Open(FileMode mode) {
  FileSystem* system = Held();
  return system && system->Open(*this, mode);
}

bool File::OpenReadable() {
  FileSystem* system = Held();
  return system && system->OpenReadable(*this);
}

bool File::OpenWriteable() {
  FileSystem* system = Held();
  return system && system->OpenWriteable(*this);
}

bool File::Close() {
  FileSystem* system = Held();
  return system && system->Close(*this);
}

int File::ReadLine(char* data, int size) {
  FileSystem* system = Held();
  return system ? system->ReadLine(*this, data, size) : 0;
}

int File::ReadLine(String& line) {
  FileSystem* system = Held();
  return system ? system->ReadLine(*this, line) : 0;
}

int File::WriteLine(const char* data, int size) {
  FileSystem* system = Held();
  return system ? system->WriteLine(*this, data, size) : 0;
}

bool File::Flush() {
  FileSystem* system = Held();
  return system && system->Flush(*this);
}

bool File::Create(FileMode options) {
  FileSystem* system = Held();
  return system && system->Create(*this, options);
}

bool File::Delete() {
  FileSystem* system = Held();
  return system && system->Delete(*this);
}

bool File::Truncate() {
  FileSystem* system = Held();
  return system && system->Truncate(*this);
}

bool File::Rename(const char* data, int size) {
  FileSystem* system = Held();
  return system && system->Rename(*this, data, size);
}

int File::Seek(int position, int origin) {
  FileSystem* system = Held();
  return system ? system->Seek(*this, position, origin) : 0;
}

// Without an object this is false, so a loop that waits for the end needs another way out.
bool File::IsEnd() {
  FileSystem* system = Held();
  return system && system->IsEnd(*this);
}

int File::HasError() {
  FileSystem* system = Held();
  return system ? system->HasError(*this) : 0;
}

bool File::Exists() {
  FileSystem* system = Held();
  return system && system->Exists(*this);
}

bool File::IsOpen() {
  FileSystem* system = Held();
  return system && system->IsOpen(*this);
}

// Not the opposite of IsOpen in every case: without an object both are false.
bool File::IsClosed() {
  FileSystem* system = Held();
  return system && system->IsClosed(*this);
}

FileStatus File::Status() {
  FileStatus status;
  Status(status);
  return status;
}

// True means that there was an object to ask, not that the file exists. Clearing first gives the
// zeroed record on the false path.
bool File::Status(FileStatus& status) {
  status.Clear();
  FileSystem* system = Held();
  if (!system)
    return false;
  system->Status(status, *this);
  return true;
}

bool File::IsReadable() {
  FileSystem* system = Held();
  if (!system)
    return false;
  if (system->IsOpen(*this))
    return !system->IsEnd(*this) && system->HasError(*this) == 0;
  return system->IsReadable(*this);
}

int File::Read(String& string, int amount) {
  FileSystem* system = Held();
  // The error state is noted before the read, so that an old error mark is not blamed on this one.
  const bool clean = system && system->HasError(*this) == 0;
  const int count = Reader::Read(string, amount);
  // A missing object makes clean false, so the second test is reached only with a valid system.
  if (!clean || system->HasError(*this) == 0)
    return count;
  SORREL_ERROR("File::Read - Could not read file. \"%s\".\n", IsNull() ? "" : Print());
  string.Erase();
  return 0;
}

int File::Read(char* data, int size) {
  FileSystem* system = Held();
  return system ? system->Read(*this, data, size) : 0;
}

bool File::IsWriteable() {
  FileSystem* system = Held();
  return system && system->IsWriteable(*this);
}

int File::Write(const char* data, int size) {
  FileSystem* system = Held();
  return system ? system->Write(*this, data, size) : 0;
}

} // namespace Sorrel::System
