#pragma once

// Folders: FolderName, a FileName that checks its drive letter; Folder, a
// named folder with the lists of its entries; FolderSystem, the storage a
// Folder forwards every operation to.
//
//   Folder logs("/var/log/app");
//   if (logs.Enumerate(false))                    // logs.Files, logs.Folders
//     for (Iterand<File> it = logs.Files.Forward(); it; it.Next()) ...
//   logs.Delete(true);                            // the folder and its tree
//
// A Folder holds a shared FolderSystem object (FilesystemFolder, the local
// disk's, sorrel/system/storage/filesystem_folder.h, unless given another)
// and hands it each operation with itself as the folder's path text. Its
// lists hold what the last Enumerate (or recursive Delete) found: a File for
// every entry that is not a folder, a Folder for every sub-folder, each
// sub-folder holding its own entries after a recursive listing. Each entry's
// text is the folder's, "/" and the entry's name exactly as the system
// lists it, never normalised, so that it reaches that entry and no other
// (an entry named ".. " is not the folder around, nor "x." the file "x").
// Symbolic links are entries like files: a listing never follows one into a
// folder, and a recursive Delete removes the link, never what it points to.
//
// A Folder is used by one thread at a time.

#include "sorrel/generic/holder.h"
#include "sorrel/structure/list.h"
#include "sorrel/system/file.h"

namespace Sorrel::System {

class Folder;

// The storage behind a Folder. Every operation takes the folder's path text
// first (a Folder, or any text); the listing operations also take the lists
// to fill.
class FolderSystem : public Kind {
public:
  ~FolderSystem() override = default;

  // Lets go of what the object holds for the folder; does nothing here,
  // and FilesystemFolder holds nothing.
  virtual void Release(const Sequence& folder);

  // Create or remove the (empty) folder, or the file, `name` inside the
  // folder; false for a null name.
  virtual bool CreateFolder(const Sequence& folder, const char* name) = 0;
  virtual bool DeleteFolder(const Sequence& folder, const char* name) = 0;
  virtual bool CreateFile(const Sequence& folder, const char* name) = 0;
  virtual bool DeleteFile(const Sequence& folder, const char* name) = 0;
  // Gives the folder the name (data, size).
  virtual bool Rename(const Sequence& folder, const char* data, int size) = 0;
  virtual bool Exists(const Sequence& folder) = 0;
  // Creates the folder and every missing folder above it.
  virtual bool Create(const Sequence& folder) = 0;
  // Removes the folder; recursive, everything in it first.
  virtual bool Delete(const Sequence& folder, Structure::List<File>& files,
                      Structure::List<Folder>& folders, bool recursive) = 0;
  // Fills the lists with the folder's entries (emptied first); recursive,
  // every listed sub-folder lists its own.
  virtual bool Enumerate(const Sequence& folder, Structure::List<File>& files,
                         Structure::List<Folder>& folders, bool recursive) = 0;
  // Fills the record and answers it.
  virtual FileStatus& Status(FileStatus& status, const Sequence& folder) = 0;
};

// A FileName for a folder. Its construction normalises, then checks the
// drive and normalises again (Construct()).
class FolderName : public FileName {
public:
  FolderName() = default;
  FolderName(const Sequence& text);
  FolderName(const char* text);
  FolderName(const char* data, int size);
  FolderName(const FolderName& name) = default;
  ~FolderName() override = default;

  FolderName& operator=(const FolderName& name) = default;

  using FileName::Construct;
  // A text of two characters or more whose second is ":" and whose first is
  // no letter gives "Folder::Construct - Invalid drive letter specified
  // \"%c\"\n" (and is kept all the same); then the text is normalised.
  void Construct();
};

// A named folder (see the top of this header). Without a FolderSystem
// object every operation answers false and every status is zeroed.
class Folder : public FolderName {
public:
  static const Identity Family;

  // What the last listing found.
  Structure::List<File> Files;
  Structure::List<Folder> Folders;

  // An empty name with a new FilesystemFolder; with the given object, taken
  // over; or with the object of a holder, shared.
  Folder();
  explicit Folder(FolderSystem* system);
  explicit Folder(const Generic::Shared<FolderSystem*>& system);
  // The name of a text: normalised, checked, and through Construct() checked
  // once more (so a bad drive letter is reported twice); a new
  // FilesystemFolder.
  Folder(const Sequence& text);
  Folder(const char* text);
  Folder(const char* data, int size);
  // The other's text and parts, sharing its object; the lists stay empty.
  Folder(const Folder& folder);
  // Empties the lists and lets the object go; no folder operation runs.
  ~Folder() override = default;

  // As the copy: the text, the parts and the object, never the lists.
  Folder& operator=(const Folder& folder);

  // Folder's own identity; InstanceOf also accepts Path's and the text
  // family's.
  const Identity& Identify() const override;
  using FolderName::InstanceOf;
  bool InstanceOf(const Identity& identity) const override;

  // Empties the lists, then FolderName::Construct().
  void Construct();
  // Empties the lists, replaces the text by a copy of (data, size), then
  // FolderName::Construct().
  void Construct(const char* data, int size);
  // Empties the lists and takes the text as it stands, unchecked
  // (FileName::ConstructExact): the form for a sub-folder a listing found.
  void ConstructExact(const char* data, int size);

  // The object, shared by every copy.
  const Generic::Shared<FolderSystem*>& Holder() const { return FolderSystemHolder; }

  // The FolderSystem operations of the same names, with this Folder (and,
  // for Delete and Enumerate, its lists).
  bool CreateFolder(const char* name);
  bool DeleteFolder(const char* name);
  bool CreateFile(const char* name);
  bool DeleteFile(const char* name);
  bool Rename(const char* data, int size);
  bool Exists();
  bool Create();
  bool Delete(bool recursive);
  bool Enumerate(bool recursive);
  // The record, zeroed without an object.
  FileStatus Status();
  // Fills the record; false (and the record zeroed) without an object.
  bool Status(FileStatus& status);

private:
  Generic::Shared<FolderSystem*> FolderSystemHolder;

  FolderSystem* Held() const { return FolderSystemHolder.Value(); }
};

} // namespace Sorrel::System
