#pragma once

// PrivateFile: writing a file whose path came from a peer the program does
// not control (the desktop runtime names the file its authorisation token
// goes to).
//
// The path is taken only when it cannot lead the write anywhere but where it
// says: it is absolute, none of its components is "." or "..", a symbolic
// link as its last component is never followed, and no folder is created on
// the way. A new file is readable and writable by its owner alone (0600); an
// existing regular file is replaced whole. Anything else (a folder, a device,
// a pipe) is left as it is. See sorrel/platform/native/native_private_file.h.
//
//   if (!PrivateFile::Write(path, token))
//     ... the error line names the path and the error number ...

namespace Sorrel::System {

class Sequence;

class PrivateFile {
public:
  // Makes the content the whole of the file at the path. True when it was
  // written; false after the error line
  // "PrivateFile::Write - Could not write \"%s\", error %d.\n" with the path
  // and the platform's error number (an unsafe path gives EINVAL). A failure
  // after the file was opened may leave it truncated or partly written.
  static bool Write(const Sequence& path, const Sequence& content);
};

} // namespace Sorrel::System
