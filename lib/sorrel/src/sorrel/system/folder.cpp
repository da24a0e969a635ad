/*
 * Forwards folder operations to a shared storage object, with the folder itself as the path text.
 * The forwarding methods fetch that object through Held and answer false, or a zeroed status, when
 * there is none. Giving a folder a new text through the Construct forms empties its lists first,
 * because entries found under the old text don't belong to the new one.
 */
#include "sorrel/system/folder.h"

#include "sorrel/system/console.h"
#include "sorrel/system/storage/filesystem_folder.h"

namespace Sorrel::System {

// FolderSystem

void FolderSystem::Release(const Sequence&) {}

// FolderName

FolderName::FolderName(const Sequence& text) : FileName(text) { Construct(); }

FolderName::FolderName(const char* text) : FileName(text) { Construct(); }

FolderName::FolderName(const char* data, int size) : FileName(data, size) { Construct(); }

void FolderName::Construct() {
  // Size is tested first, so Data[1] is read only when a second character exists. "1:/x" is
  // reported and "c:/x" is not; both go on to Normalise.
  if (Size >= 2 && Data[1] == ':' && !IsLetter(Data[0]))
    SORREL_ERROR("Folder::Construct - Invalid drive letter specified \"%c\"\n", Data[0]);
  Normalise();
}

// Folder

constinit const Identity Folder::Family;

Folder::Folder() : FolderSystemHolder(new FilesystemFolder) {}

Folder::Folder(FolderSystem* system) : FolderSystemHolder(system) {}

Folder::Folder(const Generic::Shared<FolderSystem*>& system) : FolderSystemHolder(system) {}

Folder::Folder(const Sequence& text) : FolderName(text), FolderSystemHolder(new FilesystemFolder) {
  Construct();
}

Folder::Folder(const char* text) : FolderName(text), FolderSystemHolder(new FilesystemFolder) {
  Construct();
}

Folder::Folder(const char* data, int size)
    : FolderName(data, size), FolderSystemHolder(new FilesystemFolder) {
  Construct();
}

// The bases start empty and the assignment fills them, so copying and assigning follow one rule.
// The lists are new and stay empty.
Folder::Folder(const Folder& folder) : Disposable(), FolderName() { *this = folder; }

Folder& Folder::operator=(const Folder& folder) {
  if (this != &folder) {
    // Only the name part and the holder are taken over. The target's own lists keep their entries,
    // so they match the new text only after another Enumerate.
    FolderName::operator=(folder);
    FolderSystemHolder = folder.FolderSystemHolder;
  }
  return *this;
}

const Identity& Folder::Identify() const { return Family; }

bool Folder::InstanceOf(const Identity& identity) const {
  // Identities are compared by address, so Family must stay a single object. One that doesn't
  // match is passed up to FolderName.
  return &identity == &Family || FolderName::InstanceOf(identity);
}

void Folder::Construct() {
  Files.Clear();
  Folders.Clear();
  FolderName::Construct();
}

void Folder::Construct(const char* data, int size) {
  Files.Clear();
  Folders.Clear();
  // Copies text of this tree aside before it clears the sub-paths.
  Path::operator=(Substring(data, size));
  FolderName::Construct();
}

void Folder::ConstructExact(const char* data, int size) {
  Files.Clear();
  Folders.Clear();
  FileName::ConstructExact(data, size);
}

bool Folder::CreateFolder(const char* name) {
  FolderSystem* system = Held();
  return system && system->CreateFolder(*this, name);
}

bool Folder::DeleteFolder(const char* name) {
  FolderSystem* system = Held();
  return system && system->DeleteFolder(*this, name);
}

bool Folder::CreateFile(const char* name) {
  FolderSystem* system = Held();
  return system && system->CreateFile(*this, name);
}

bool Folder::DeleteFile(const char* name) {
  FolderSystem* system = Held();
  return system && system->DeleteFile(*this, name);
}

bool Folder::Rename(const char* data, int size) {
  FolderSystem* system = Held();
  return system && system->Rename(*this, data, size);
}

bool Folder::Exists() {
  FolderSystem* system = Held();
  return system && system->Exists(*this);
}

bool Folder::Create() {
  FolderSystem* system = Held();
  return system && system->Create(*this);
}

bool Folder::Delete(bool recursive) {
  FolderSystem* system = Held();
  // The lists go along because the storage fills them while it works, so a Delete can change Files
  // and Folders too.
  return system && system->Delete(*this, Files, Folders, recursive);
}

bool Folder::Enumerate(bool recursive) {
  FolderSystem* system = Held();
  return system && system->Enumerate(*this, Files, Folders, recursive);
}

FileStatus Folder::Status() {
  FileStatus status;
  Status(status);
  return status;
}

bool Folder::Status(FileStatus& status) {
  // Cleared before the object is looked up, so a caller that gets false never sees values from an
  // earlier use of the record. True means only that an object was asked; whether the folder exists
  // is in status.Exists.
  status.Clear();
  FolderSystem* system = Held();
  if (!system)
    return false;
  system->Status(status, *this);
  return true;
}

} // namespace Sorrel::System
