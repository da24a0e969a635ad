#pragma once

// FilesystemFolder: the FolderSystem of the local disk, over the C library's
// folder calls. Every Folder that is not handed another object makes one.
// It keeps no state, so one object serves any number of folders and
// threads.
//
// Paths of entries are the folder's text, "/" and the entry's name (a
// folder of "/" gives "/" and the name). Files and sub-folders are made
// from them as File and Folder objects that take the text as it stands
// (ConstructExact): normalised, a name such as ".. ", ". " or "x." would
// come to name the folder around the tree, the tree itself or another
// entry, and a recursive Delete would reach outside the tree or never end.
//
// Symbolic links are never followed into: a listing gives a link as a File
// whatever it points to, and a recursive Delete removes the link itself. A
// link loop, or a link to a folder outside the tree, is therefore listed
// once and never entered, and nothing outside the tree is ever deleted.
// The tree is walked by paths, so this holds for a tree that nobody else
// changes while it is listed or deleted.
// A folder that is itself a link is not emptied by a recursive Delete: the
// link is not a folder that could be removed, so Delete answers false.
//
// Failures answer false; the one line is Rename's.

#include "sorrel/system/folder.h"

namespace Sorrel::System {

class FilesystemFolder : public FolderSystem {
public:
  static const Identity Family;

  const Identity& Identify() const override;

  // The folder or file folder + "/" + name. CreateFile creates an empty file
  // (readable and writeable) where nothing exists, and is false otherwise;
  // DeleteFile deletes a file that exists, and is false where nothing does.
  bool CreateFolder(const Sequence& folder, const char* name) override;
  bool DeleteFolder(const Sequence& folder, const char* name) override;
  bool CreateFile(const Sequence& folder, const char* name) override;
  bool DeleteFile(const Sequence& folder, const char* name) override;
  // Never replaces what the new name names: "FilesystemFolder::Rename -
  // Could not rename file. [%s] to [%s]\n" (old, new) and false.
  bool Rename(const Sequence& folder, const char* data, int size) override;
  // Whether the text names anything (following links).
  bool Exists(const Sequence& folder) override;
  // False when the folder exists already. Otherwise it is created, or, when
  // that fails, every missing folder of its path from the first one down
  // ("a", "a/b", "a/b/c"); false when one of them cannot be.
  bool Create(const Sequence& folder) override;
  // False when the folder does not exist. Recursive: every entry is
  // listed into the lists and deleted, sub-folders with everything in them.
  // Then the folder is removed: false when it is not empty (or not a
  // folder), so a recursive Delete answers true only when the whole tree
  // is gone.
  bool Delete(const Sequence& folder, Structure::List<File>& files,
              Structure::List<Folder>& folders, bool recursive) override;
  // Empties the lists and fills them with the folder's entries ("." and ".."
  // left out); false for an empty text or a folder that cannot be listed.
  // Recursive: every sub-folder listed fills its own lists the same way.
  bool Enumerate(const Sequence& folder, Structure::List<File>& files,
                 Structure::List<Folder>& folders, bool recursive) override;
  FileStatus& Status(FileStatus& status, const Sequence& folder) override;
};

} // namespace Sorrel::System
