#include "sorrel/platform/native/native_file.h"

#include "sorrel/platform/native/native_failure.h"
#include "sorrel/platform/native/native_path.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sorrel::Platform::Native {

// Sorrel hands the mode on without mapping it.
static_assert(S_IFDIR == 0x4000 && S_IFREG == 0x8000);
static_assert(S_IRUSR == 0x100 && S_IWUSR == 0x80 && S_IXUSR == 0x40);

namespace {

NativeFileStatus Record(const struct stat& status) {
  NativeFileStatus record;
  record.Device = status.st_dev;
  record.Inode = status.st_ino;
  record.Mode = status.st_mode;
  record.Links = status.st_nlink;
  record.User = status.st_uid;
  record.Group = status.st_gid;
  record.Rdev = status.st_rdev;
  record.Size = status.st_size;
  record.Accessed = status.st_atim.tv_sec;
  record.Modified = status.st_mtim.tv_sec;
  record.Changed = status.st_ctim.tv_sec;
  return record;
}

// Hands the terminated path to a call that answers 0, or -1 with errno set;
// answers 0 or the error.
template <typename Call> int Named(const char* path, size_t size, Call call) {
  TerminatedPath name;
  if (const int error = name.Take(path, size))
    return error;
  return call(name.Text()) == 0 ? 0 : errno;
}

// The status of a path through stat or lstat, zeroed first.
int StatusBy(int (*call)(const char*, struct stat*), const char* path, size_t size,
             NativeFileStatus& status) {
  status = NativeFileStatus();
  struct stat result {};
  const int error = Named(path, size, [&](const char* name) { return call(name, &result); });
  if (error == 0)
    status = Record(result);
  return error;
}

} // namespace

struct NativeFolderListing {
  DIR* Folder = nullptr;
};

int NativeFileStatusOf(const char* path, size_t size, NativeFileStatus& status) {
  return StatusBy(stat, path, size, status);
}

int NativeFileStatusOfStream(std::FILE* stream, NativeFileStatus& status) {
  status = NativeFileStatus();
  if (stream == nullptr)
    return EBADF;
  const int descriptor = fileno(stream);
  if (descriptor < 0)
    return errno;
  struct stat result {};
  if (fstat(descriptor, &result) != 0)
    return errno;
  status = Record(result);
  return 0;
}

int NativeLinkStatusOf(const char* path, size_t size, NativeFileStatus& status) {
  return StatusBy(lstat, path, size, status);
}

namespace {

// The C library's letters of a mode: the access letter, "+" and "b" at most
// once each, and "e" for close-on-exec. False for a mode that does not begin
// with r, w or a.
bool Letters(const char* mode, char (&letters)[5]) {
  if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
    return false;
  size_t count = 0;
  letters[count++] = mode[0];
  for (const char* letter = mode + 1; *letter; ++letter)
    if ((*letter == '+' || *letter == 'b') && memchr(letters, *letter, count) == nullptr)
      letters[count++] = *letter;
  letters[count++] = 'e';
  letters[count] = 0;
  return true;
}

} // namespace

int NativeFileOpen(const char* path, size_t size, const char* mode, std::FILE*& stream) {
  stream = nullptr;
  char letters[5];
  if (!Letters(mode, letters))
    return EINVAL;
  TerminatedPath name;
  if (const int error = name.Take(path, size))
    return error;
  stream = fopen(name.Text(), letters);
  return stream ? 0 : errno;
}

int NativeFileOpenToRead(const char* path, size_t size, const char* mode, std::FILE*& stream) {
  stream = nullptr;
  char letters[5];
  if (!Letters(mode, letters) || mode[0] != 'r')
    return EINVAL;
  TerminatedPath name;
  if (const int error = name.Take(path, size))
    return error;
  // Held without access, which neither waits for a pipe's other end nor
  // needs a permission, so that its kind is known before it is opened.
  const int entry = open(name.Text(), O_PATH | O_CLOEXEC);
  if (entry < 0)
    return errno;
  // Nothing is written through it, so only a broken process fails to close it.
  struct Hold {
    int Descriptor;
    ~Hold() { NativeCheck(close(Descriptor) == 0 ? 0 : errno, "close of a path descriptor"); }
  } hold{entry};
  struct stat status {};
  if (fstat(entry, &status) != 0)
    return errno;
  if (S_ISFIFO(status.st_mode)) {
    char* plus = strchr(letters, '+');
    if (plus != nullptr)
      memmove(plus, plus + 1, strlen(plus));
  }
  // The entry held, reopened with the access asked, never whatever the path
  // names by now; by the path only where the system shows no /proc.
  char own[32];
  snprintf(own, sizeof own, "/proc/self/fd/%d", entry);
  stream = fopen(own, letters);
  int error = stream ? 0 : errno;
  if (error == ENOENT && access("/proc/self/fd", F_OK) != 0) {
    stream = fopen(name.Text(), letters);
    error = stream ? 0 : errno;
  }
  return error;
}

int NativeFileClose(std::FILE* stream) {
  if (stream == nullptr)
    return EBADF;
  return fclose(stream) == 0 ? 0 : errno;
}

int NativeFileTruncate(std::FILE* stream, uint64_t length) {
  if (stream == nullptr)
    return EBADF;
  if (length > static_cast<uint64_t>(INT64_MAX))
    return EFBIG;
  if (fflush(stream) != 0)
    return errno;
  const int descriptor = fileno(stream);
  if (descriptor < 0)
    return errno;
  return ftruncate(descriptor, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int NativeFileCreate(const char* path, size_t size, bool writeable) {
  return Named(path, size, [writeable](const char* name) {
    const int descriptor =
        open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, writeable ? 0666 : 0444);
    return descriptor < 0 ? -1 : close(descriptor);
  });
}

int NativeFileDelete(const char* path, size_t size) { return Named(path, size, unlink); }

int NativeFileRename(const char* from, size_t fromSize, const char* to, size_t toSize) {
  TerminatedPath source;
  TerminatedPath target;
  if (const int error = source.Take(from, fromSize))
    return error;
  if (const int error = target.Take(to, toSize))
    return error;
  if (renameat2(AT_FDCWD, source.Text(), AT_FDCWD, target.Text(), RENAME_NOREPLACE) == 0)
    return 0;
  // EINVAL and ENOSYS: the file system (or the kernel) cannot refuse to
  // replace. A link never replaces either; link refuses folders.
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  if (link(source.Text(), target.Text()) != 0)
    return errno;
  if (unlink(source.Text()) != 0) {
    const int error = errno;
    // Back to the one name the file had; the new one is only a second link.
    (void)unlink(target.Text());
    return error;
  }
  return 0;
}

int NativeFolderCreate(const char* path, size_t size) {
  return Named(path, size, [](const char* name) { return mkdir(name, 0777); });
}

int NativeFolderDelete(const char* path, size_t size) { return Named(path, size, rmdir); }

int NativeCurrentFolder(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0)
    return ERANGE;
  return getcwd(buffer, size) ? 0 : errno;
}

int NativeFolderOpen(const char* path, size_t size, NativeFolderListing*& listing) {
  listing = nullptr;
  TerminatedPath name;
  if (const int error = name.Take(path, size))
    return error;
  DIR* folder = opendir(name.Text());
  if (folder == nullptr)
    return errno;
  listing = new NativeFolderListing{folder};
  return 0;
}

int NativeFolderNext(NativeFolderListing* listing, NativeFolderEntry& entry) {
  entry = NativeFolderEntry();
  if (listing == nullptr)
    return EBADF;
  // readdir tells the end from a failure by errno alone.
  errno = 0;
  const dirent* found = readdir(listing->Folder);
  if (found == nullptr)
    return errno == 0 ? NativeFolderEnd : errno;
  entry.Name = found->d_name;
  entry.Size = strlen(found->d_name);
  if (found->d_type == DT_UNKNOWN) {
    // Some file systems leave the type to a status call of the entry itself.
    struct stat status {};
    entry.IsFolder = fstatat(dirfd(listing->Folder), found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(status.st_mode);
  } else {
    entry.IsFolder = found->d_type == DT_DIR;
  }
  return 0;
}

void NativeFolderClose(NativeFolderListing* listing) {
  if (listing == nullptr)
    return;
  // closedir fails only for a handle that is not open, which a listing
  // never holds; the handle is released either way.
  (void)closedir(listing->Folder);
  delete listing;
}

} // namespace Sorrel::Platform::Native
