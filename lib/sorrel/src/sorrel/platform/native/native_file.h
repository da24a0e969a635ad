#pragma once

// Files on POSIX, behind Sorrel's file status. Nothing here knows Sorrel's
// types; every operation answers 0 or the platform's error number (errno),
// and a caller that ignores it does not compile.
//
// Paths are given as (data, size): the characters need no terminator, and
// each call hands the C library a zero-terminated copy of exactly those
// characters. A path that holds a zero byte would name a different, shorter
// path there, so it is refused with EINVAL; one of PATH_MAX bytes or more is
// refused with ENAMETOOLONG before the system sees it. Backslashes and dots
// are passed on as they stand.
//
// Streams and descriptors opened here are close-on-exec, so a program the
// process starts inherits none of them. Reading, writing and positioning an
// open stream are the C library's own calls (fread, fwrite, fgets, fseek,
// ftell, fflush), which the caller makes directly.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Sorrel::Platform::Native {

// The C library's status record, full width. The mode bits have the values
// the rest of Sorrel documents: 0x4000 folder, 0x8000 regular file, 0x100
// owner read, 0x80 owner write, 0x40 owner execute.
struct NativeFileStatus {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint32_t Mode = 0;
  uint64_t Links = 0;
  uint32_t User = 0;
  uint32_t Group = 0;
  uint64_t Rdev = 0;
  int64_t Size = 0;
  // Seconds since 1970-01-01 00:00 UTC.
  int64_t Accessed = 0;
  int64_t Modified = 0;
  // The change time of the file's status (the inode), not its creation.
  int64_t Changed = 0;
};

// The status of the file or folder a path names, following symbolic links.
// The record is zeroed first, so it stays zeroed on failure.
[[nodiscard]] int NativeFileStatusOf(const char* path, size_t size, NativeFileStatus& status);

// The status of the file an open C stream reads or writes; EBADF for a null
// stream or one without a descriptor. Zeroed first, as above.
[[nodiscard]] int NativeFileStatusOfStream(std::FILE* stream, NativeFileStatus& status);

// The status of the path itself: a symbolic link answers its own status (the
// type bits 0xA000), not that of what it points to. Zeroed first, as above.
[[nodiscard]] int NativeLinkStatusOf(const char* path, size_t size, NativeFileStatus& status);

// Opens a C stream on a path. The mode is written in the letters r, w or a,
// then any of "+", "b", "t", "S", "R", "T", "D": "r", "w", "a", "+" and "b"
// keep their C meaning; "t" (text translation) and the access hints "S",
// "R", "T" and "D" have no meaning here and are dropped. The stream is
// close-on-exec. A mode that does not begin with r, w or a is refused with
// EINVAL. `stream` is null on failure.
[[nodiscard]] int NativeFileOpen(const char* path, size_t size, const char* mode,
                                 std::FILE*& stream);
// NativeFileOpen for a mode that begins with r (any other is refused with
// EINVAL), except that a pipe (a FIFO) opens for reading alone, as "r" does,
// whatever the mode asks: holding the pipe's writing end itself, the process
// would never see the pipe's data end. Like "r", the open of a pipe waits
// for a writer. The kind is that of the entry opened: the path is resolved
// once (where the system shows /proc/self/fd, as Linux does), so a pipe put
// in its place meanwhile is found too.
[[nodiscard]] int NativeFileOpenToRead(const char* path, size_t size, const char* mode,
                                       std::FILE*& stream);
// Closes a stream. The stream is gone afterwards whatever the answer: a
// failure (a buffered write that could not be completed) is only reported.
[[nodiscard]] int NativeFileClose(std::FILE* stream);
// Writes out what the stream buffers, then cuts (or extends with zeros) its
// file to `length` bytes. The stream's position is not moved.
[[nodiscard]] int NativeFileTruncate(std::FILE* stream, uint64_t length);

// Creates a file, or empties an existing one, without keeping it open: mode
// 0666 when `writeable`, else 0444 (read-only), both less the umask.
[[nodiscard]] int NativeFileCreate(const char* path, size_t size, bool writeable);
// Removes the name of a file (or of a symbolic link, never what it points
// to). A folder is never removed: EISDIR.
[[nodiscard]] int NativeFileDelete(const char* path, size_t size);
// Gives a file or folder a new name, never replacing what the new name
// already names (EEXIST). Where the file system cannot rename that way, a
// file gets its new name as a second link and then loses the old one; a
// folder cannot be renamed there (EPERM), so nothing is ever replaced.
[[nodiscard]] int NativeFileRename(const char* from, size_t fromSize, const char* to,
                                   size_t toSize);

// Creates one folder (mode 0777 less the umask); its parent must exist.
[[nodiscard]] int NativeFolderCreate(const char* path, size_t size);
// Removes an empty folder.
[[nodiscard]] int NativeFolderDelete(const char* path, size_t size);

// The process's current folder, zero-terminated, into the buffer; ERANGE
// when it does not fit with its terminator (the caller tries a larger one).
[[nodiscard]] int NativeCurrentFolder(char* buffer, size_t size);

// A folder listing: opened on a folder, read entry by entry, closed once.
struct NativeFolderListing;

// One entry of a listing. Name is the entry's name (not its path), without
// a terminator guarantee beyond Size; it stays valid until the next call on
// the listing. A symbolic link is never a folder here, whatever it points to.
struct NativeFolderEntry {
  const char* Name = nullptr;
  size_t Size = 0;
  bool IsFolder = false;
};

// What NativeFolderNext answers when no entry is left.
constexpr int NativeFolderEnd = -1;

// Opens a listing of a folder; `listing` is null on failure.
[[nodiscard]] int NativeFolderOpen(const char* path, size_t size, NativeFolderListing*& listing);
// The next entry ("." and ".." included, in the order the system gives),
// NativeFolderEnd after the last one, or an error.
[[nodiscard]] int NativeFolderNext(NativeFolderListing* listing, NativeFolderEntry& entry);
// Ends a listing and frees it; null does nothing. Nothing a caller could act
// on can fail here.
void NativeFolderClose(NativeFolderListing* listing);

} // namespace Sorrel::Platform::Native
