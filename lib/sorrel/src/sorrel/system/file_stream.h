#pragma once

// FileStream: a Stream over one named File, for readers that take a Stream
// (the configuration reader cuts one into lines).
//
//   FileStream stream(name.Data, name.Size);
//   if (stream.IsReadable())
//     stream.Read(text, 0);
//
// The file opens on demand: IsReadable and IsWriteable open it when it is
// not open yet, and a Read or Write opens it through the File as any first
// transfer does (sorrel/system/file.h). Position counts the bytes moved and
// becomes the answer of every Seek. The file closes with the stream.
//
// One thread uses a FileStream at a time.

#include "sorrel/system/file.h"
#include "sorrel/system/stream.h"

namespace Sorrel::System {

class FileStream : public Stream {
public:
  // The file read and written; its operations are File's own.
  File Target;

  // A File of the name (data, size), not opened yet.
  FileStream(const char* data, int size) : Target(data, size) {}
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream() override = default;

  using Stream::Read;
  using Stream::Write;

  // File::IsReadable, which once the file is open asks its stream alone
  // (not at its end, no error), whatever has become of the path. Before
  // that, false when the file is not readable (missing, or without the
  // owner's read permission), and otherwise whether it opens with
  // OpenReadable's modes: MODE_READ | TYPE_BINARY | OPTIONS_READWRITE (0x118,
  // "r+b"), or else OPTIONS_READ (0x58, "rb"), so a read-only file is read
  // (a pipe: "rb" alone).
  bool IsReadable() override;
  // False when the file is not writeable (File::IsWriteable); otherwise true
  // when it is open, and when it is not, whether it opens with 0x118. A
  // missing file is not created here.
  bool IsWriteable() override;
  // Through the File; the count moved is added to Position.
  int Read(char* data, int size) override;
  int Write(const char* data, int size) override;
  // The File's Seek; its answer becomes Position.
  int Seek(int position, int origin) override;
};

} // namespace Sorrel::System
