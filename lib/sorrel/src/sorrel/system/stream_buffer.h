#pragma once

// StreamBuffer: a StreamAdapter with one buffer, used for reading or for
// writing, never both at once.
//
// The buffer is in one of three states:
//  - empty: nothing buffered;
//  - reading (IsReading): bytes fetched from the wrapped stream and not yet
//    delivered remain;
//  - writing (IsWriting): output accepted from the caller waits to be
//    written to the wrapped stream.
// Reads that find pending output, and seeks, write it out first; a write
// that finds unread bytes moves the wrapped stream back over them and drops
// them, so the wrapped stream stands where the caller believes it is.
//
// Position counts what the caller has read or written: buffered bytes that
// were fetched and not yet delivered are not counted, and pending output is.
//
// Reads and writes smaller than the buffer go through it; a transfer that
// still needs the buffer's size or more once the buffer is used up goes
// straight to the wrapped stream. When a failure of the wrapped stream cuts
// a transfer short, the answer is the bytes really moved to or from the
// caller, after the line "StreamBuffer::ReadIndirect - Failed to read stream
// buffer.\n" or "StreamBuffer::WriteIndirect - Failed to write stream
// buffer.\n".
//
// The wrapped stream is not owned and must outlive the StreamBuffer, whose
// destructor writes pending output.

#include "sorrel/system/stream.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Sorrel::System {

class StreamBuffer : public StreamAdapter {
public:
  // A buffer that holds `size` bytes, 4096 for a size of 0. A negative size
  // gives no buffer: every read and write then goes straight through.
  StreamBuffer(Stream& wrapped, int size);
  // Flush.
  ~StreamBuffer() override;
  // A copy would write the same pending output twice.
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;

  using StreamAdapter::Read;
  using StreamAdapter::Write;

  // True while unread bytes are buffered or the wrapped stream is readable.
  bool IsReadable() override;
  // Through the buffer (ReadIndirect, WriteIndirect) when there is one, else
  // straight through (ReadDirect, WriteDirect).
  int Read(char* data, int size) override;
  int Write(const char* data, int size) override;

  // Moves to a position (origins as for Stream::Seek) and answers Position.
  // Pending output is written first. A position ahead is reached by reading
  // and dropping the bytes in between; one behind, inside the buffered
  // bytes, by moving back in the buffer; one further behind by seeking the
  // wrapped stream to its start and reading forward from there, which a
  // sequential stream cannot do: it stays where it is. A negative position
  // from the start, a positive one from the end, and 0 from here leave the
  // position as it is. A seek from the end first reads everything there is.
  int Seek(int position, int origin) override;

  // Synchronise, then Reset.
  virtual void Flush();
  // Writes pending output; or, while reading, drops the bytes already
  // delivered and keeps the unread ones at the front of the buffer.
  virtual void Synchronise();
  // Empties the buffer; unread bytes and pending output are dropped.
  virtual void Reset();
  virtual bool IsReading() const;
  virtual bool IsWriting() const;

protected:
  // Serves a read from the buffer, refilling it as needed.
  virtual int ReadIndirect(char* data, int size);
  // Empties the buffer and fills it from the wrapped stream; answers the
  // bytes fetched.
  virtual int ReadBuffer();
  // Takes a write into the buffer, writing it out as it fills.
  virtual int WriteIndirect(const char* data, int size);
  // Writes the pending output and empties the buffer; answers the bytes the
  // wrapped stream took.
  virtual int WriteBuffer();
  // The adapter's counting transfers, past the buffer.
  virtual int ReadDirect(char* data, int size);
  virtual int WriteDirect(const char* data, int size);

private:
  // Buffer.Data[0..Size) holds the buffered bytes; its capacity (Allocated,
  // terminator included) is fixed at construction, 0 for no buffer. Offset
  // is the index of the next unread byte while reading, and equals Size
  // while writing. A reading buffer whose bytes are all delivered is emptied
  // at once, so reading and writing are never confused.
  String Buffer;
  int Offset = 0;

  // Appends caller bytes as pending output.
  void Accept(const char* data, int count);
  // Reads and drops up to `count` bytes; fewer when the stream ends.
  void Skip(int64_t count);
  // Seeks to a stream position from Position; answers Position.
  int Reach(int64_t target);
};

} // namespace Sorrel::System
