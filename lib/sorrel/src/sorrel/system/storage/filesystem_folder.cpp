/*
 * Answers folder requests by building a path as text and handing it to a native call, whose result
 * of 0 counts as success. Operations that take a name inside the folder join the two through
 * Inside. Enumerate fills the caller's lists one level at a time, and a recursive Delete uses
 * those lists to empty the folder before removing it. Both descend through the Folder objects in
 * the list.
 */
#include "sorrel/system/storage/filesystem_folder.h"

#include "sorrel/platform/native/native_file.h"
#include "sorrel/system/console.h"

namespace Sorrel::System {

using namespace Platform::Native;
using Structure::Iterand;
using Structure::List;

namespace {

// A negative Size counts as 0; cast as it stands, -1 would become the largest size_t.
size_t Count(const Sequence& text) { return text.Size > 0 ? static_cast<size_t>(text.Size) : 0; }

// The path of `name` inside the folder.
Superstring Inside(const Sequence& folder, const Substring& name) {
  // "/" and "tmp" give "/tmp", not "//tmp"; "/var" and "tmp" give "/var/tmp".
  return folder.Is('/') ? Superstring(folder, name) : folder + "/" + name;
}

// A folder, not a link to one.
bool IsOwnFolder(const Sequence& folder) {
  NativeFileStatus status;
  // The mask keeps the file type bits of the mode: 0x41ED gives 0x4000, a folder, while a link's
  // own 0xA1FF gives 0xA000 and fails.
  return NativeLinkStatusOf(folder.Data, Count(folder), status) == 0 && (status.Mode & 0xF000) == 0x4000;
}

} // namespace

constinit const Identity FilesystemFolder::Family;

const Identity& FilesystemFolder::Identify() const { return Family; }

bool FilesystemFolder::CreateFolder(const Sequence& folder, const char* name) {
  if (!name)
    return false;
  const String path = Inside(folder, name);
  return NativeFolderCreate(path.Data, Count(path)) == 0;
}

bool FilesystemFolder::DeleteFolder(const Sequence& folder, const char* name) {
  // Without a name the path would be the folder itself.
  if (!name)
    return false;
  const String path = Inside(folder, name);
  return NativeFolderDelete(path.Data, Count(path)) == 0;
}

bool FilesystemFolder::CreateFile(const Sequence& folder, const char* name) {
  if (!name)
    return false;
  File file(Inside(folder, name));
  return !file.Exists() && file.Create(OPTIONS_READWRITE);
}

bool FilesystemFolder::DeleteFile(const Sequence& folder, const char* name) {
  if (!name)
    return false;
  File file(Inside(folder, name));
  return file.Exists() && file.Delete();
}

bool FilesystemFolder::Rename(const Sequence& folder, const char* data, int size) {
  // The name is used as the whole new path; unlike in CreateFile, the folder is not put before it.
  const Substring name(data, data && size > 0 ? size : 0);
  if (NativeFileRename(folder.Data, Count(folder), name.Data, Count(name)) == 0)
    return true;
  const String old(folder);
  SORREL_ERROR("FilesystemFolder::Rename - Could not rename file. [%s] to [%s]\n", old.Print(),
               String(name).Print());
  return false;
}

bool FilesystemFolder::Exists(const Sequence& folder) { return FileStatus(folder).Exists; }

bool FilesystemFolder::Create(const Sequence& folder) {
  if (folder.IsEmpty() || Exists(folder))
    return false;
  // This one call is enough when only the last folder is missing; the walk below makes missing
  // parents, and those made before a failure stay.
  if (NativeFolderCreate(folder.Data, Count(folder)) == 0)
    return true;
  Path pieces(folder);
  pieces.Split("/", true, false);
  String path;
  for (const Path* piece = pieces.First(); piece; piece = piece->Next()) {
    path.Append(*piece);
    if (!Exists(path) && NativeFolderCreate(path.Data, Count(path)) != 0)
      return false;
  }
  return true;
}

bool FilesystemFolder::Delete(const Sequence& folder, List<File>& files, List<Folder>& folders,
                              bool recursive) {
  if (!Exists(folder))
    return false;
  // Each sub-folder lists its own entries as it deletes them, so one level
  // is listed here.
  if (recursive && IsOwnFolder(folder) && Enumerate(folder, files, folders, false)) {
    // Results are not gathered: an entry that stays keeps the folder from being empty, so the last
    // removal answers false.
    for (Iterand<File> file = files.Forward(); file; file.Next())
      file.Reference().Delete();
    for (Iterand<Folder> entry = folders.Forward(); entry; entry.Next())
      entry.Reference().Delete(true);
  }
  return NativeFolderDelete(folder.Data, Count(folder)) == 0;
}

bool FilesystemFolder::Enumerate(const Sequence& folder, List<File>& files, List<Folder>& folders,
                                 bool recursive) {
  // Cleared before the first test, so a false answer leaves nothing of an earlier listing behind.
  files.Clear();
  folders.Clear();
  if (folder.IsEmpty())
    return false;
  NativeFolderListing* listing = nullptr;
  if (NativeFolderOpen(folder.Data, Count(folder), listing) != 0)
    return false;
  NativeFolderEntry entry;
  while (NativeFolderNext(listing, entry) == 0) {
    const Substring name(entry.Name, static_cast<int>(entry.Size));
    if (name.Is(".") || name.Is(".."))
      continue;
    const String path = Inside(folder, name);
    if (entry.IsFolder) {
      Folder found;
      found.ConstructExact(path.Data, path.Size);
      folders.Append(found);
    } else {
      File found;
      found.ConstructExact(path.Data, path.Size);
      files.Append(found);
    }
  }
  NativeFolderClose(listing);
  // The listing is closed before going down, so a deep tree does not hold one open per level. A
  // sub-folder that cannot be listed does not change the answer.
  if (recursive)
    for (Iterand<Folder> entry = folders.Forward(); entry; entry.Next())
      entry.Reference().Enumerate(true);
  return true;
}

FileStatus& FilesystemFolder::Status(FileStatus& status, const Sequence& folder) {
  status = FileStatus(folder);
  return status;
}

} // namespace Sorrel::System
