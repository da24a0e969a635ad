#pragma once

// Writing a file whose path the program was handed by a peer it does not
// control, so that the path can neither lead the write somewhere else nor
// make the program build folders. Nothing here knows Sorrel's types; the
// call answers 0 or the platform's error number (errno), and a caller that
// ignores it does not compile.

#include <cstddef>

namespace Sorrel::Platform::Native {

// Makes the bytes (data, size) the whole content of the file at the path
// (path, pathSize; no terminator needed, see native_path.h):
//  - only an absolute path whose components include no "." or ".." is
//    taken; any other answers EINVAL before the system sees it;
//  - a symbolic link as the last component is never followed (ELOOP);
//  - no folder is created: a missing one answers ENOENT;
//  - a new file is made with mode 0600 (less what the umask takes away);
//  - an existing regular file keeps its mode and is truncated and written
//    anew; anything else that stands there (a folder, a device, a pipe) is
//    left alone and answers EISDIR, ENXIO or EINVAL.
// A failure after the file was opened (a short write, a full disk) may
// leave it truncated or partly written.
[[nodiscard]] int NativePrivateFileWrite(const char* path, size_t pathSize, const void* data,
                                         size_t size);

} // namespace Sorrel::Platform::Native
