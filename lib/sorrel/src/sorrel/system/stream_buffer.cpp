/*
 * Puts one block of memory between a caller and a wrapped stream, so that small transfers are
 * gathered into larger ones. The indirect paths loop over the buffer and hand large remainders to
 * the direct ones. Offset and Buffer.Size together tell the buffer's state, so a step that changes
 * one must keep the pair consistent. Direct transfers move Position themselves; ReadBuffer and
 * WriteBuffer take that count back, because buffered bytes are counted when the caller receives or
 * gives them.
 */
#include "sorrel/system/stream_buffer.h"

#include "sorrel/system/console.h"

#include <cstring>

namespace Sorrel::System {

namespace {

// The chunk a seek reads and drops at a time when there is no buffer.
constexpr int UnbufferedChunk = 4096;

} // namespace

StreamBuffer::StreamBuffer(Stream& wrapped, int size) : StreamAdapter(wrapped) {
  if (size >= 0)
    Buffer.Allocate(size == 0 ? 4096 : size);
}

// Derived parts are already gone here, so the virtual calls under Flush run this class's versions.
StreamBuffer::~StreamBuffer() { Flush(); }

bool StreamBuffer::IsReadable() { return IsReading() || StreamAdapter::IsReadable(); }

int StreamBuffer::Read(char* data, int size) {
  return Buffer.Allocated > 0 ? ReadIndirect(data, size) : ReadDirect(data, size);
}

int StreamBuffer::Write(const char* data, int size) {
  return Buffer.Allocated > 0 ? WriteIndirect(data, size) : WriteDirect(data, size);
}

bool StreamBuffer::IsReading() const {
  SORREL_ASSERT_TEXT(Offset >= 0 && Offset <= Buffer.Size, "Offset <= Buffer.Data+Buffer.Size");
  return Buffer.Size > 0 && Offset < Buffer.Size;
}

bool StreamBuffer::IsWriting() const { return Offset > 0 && Offset == Buffer.Size; }

void StreamBuffer::Flush() {
  Synchronise();
  Reset();
}

void StreamBuffer::Synchronise() {
  if (IsWriting()) {
    WriteBuffer();
  } else if (IsReading()) {
    Buffer.Left(-Offset);
    Offset = 0;
  }
}

void StreamBuffer::Reset() {
  Buffer.Release();
  Offset = 0;
}

int StreamBuffer::ReadDirect(char* data, int size) { return StreamAdapter::Read(data, size); }

int StreamBuffer::WriteDirect(const char* data, int size) { return StreamAdapter::Write(data, size); }

int StreamBuffer::ReadIndirect(char* data, int size) {
  if (data == nullptr || size <= 0)
    return 0;
  int moved = 0;
  while (IsReadable()) {
    if (IsWriting())
      Synchronise();
    const int unread = Buffer.Size - Offset;
    const int wanted = size - moved;
    const int taken = unread < wanted ? unread : wanted;
    if (taken > 0) {
      std::memcpy(data + moved, Buffer.Data + Offset, static_cast<size_t>(taken));
      Offset += taken;
      Advance(taken);
      moved += taken;
    }
    // Left at Offset 8 of Size 8, a drained read buffer would pass for pending output in
    // IsWriting.
    if (Offset == Buffer.Size)
      Reset();
    if (moved == size)
      return moved;
    // The buffer is empty by now, so going past it keeps the byte order. With Allocated 9 and 3
    // unread bytes, a read of 20 copies 3 and asks the wrapped stream for 17.
    if (size - moved >= Buffer.Allocated)
      return moved + ReadDirect(data + moved, size - moved);
    if (ReadBuffer() == 0 && IsReadable()) {
      SORREL_ERROR("StreamBuffer::ReadIndirect - Failed to read stream buffer.\n");
      return moved;
    }
  }
  return moved;
}

int StreamBuffer::ReadBuffer() {
  Reset();
  const int count = ReadDirect(Buffer.Data, Buffer.Allocated - 1);
  if (count <= 0)
    return 0;
  // Fetched, not yet delivered.
  Advance(-count);
  Buffer.Size = count;
  Buffer.Terminate();
  return count;
}

// Keeps Offset equal to Size, which marks the writing state. The caller must have checked that
// count fits, terminator included.
void StreamBuffer::Accept(const char* data, int count) {
  std::memcpy(Buffer.Data + Offset, data, static_cast<size_t>(count));
  Offset += count;
  Buffer.Size = Offset;
  Buffer.Terminate();
  Advance(count);
}

int StreamBuffer::WriteIndirect(const char* data, int size) {
  if (data == nullptr || size <= 0)
    return 0;
  int moved = 0;
  while (IsWriteable()) {
    if (IsReading()) {
      // The wrapped stream has gone ahead by the unread bytes.
      Wrapped->Seek(Offset - Buffer.Size, 0);
      Reset();
    }
    const int wanted = size - moved;
    const int room = Buffer.Allocated - 1 - Offset;
    if (wanted <= room) {
      Accept(data + moved, wanted);
      return size;
    }
    // With Allocated 9 and Offset 5 there is room for 3: a write of 6 fills the buffer, writes out
    // 8 bytes and leaves 3 pending. A write of 9 first sends the 5 pending bytes, then goes
    // direct.
    if (wanted >= Buffer.Allocated) {
      Synchronise();
      return moved + WriteDirect(data + moved, wanted);
    }
    Accept(data + moved, room);
    moved += room;
    if (WriteBuffer() == 0 && IsWriteable()) {
      SORREL_ERROR("StreamBuffer::WriteIndirect - Failed to write stream buffer.\n");
      return moved;
    }
  }
  return moved;
}

int StreamBuffer::WriteBuffer() {
  const int count = WriteDirect(Buffer.Data, Buffer.Size);
  // Counted when it was accepted.
  Advance(-count);
  Reset();
  return count;
}

int StreamBuffer::Seek(int position, int origin) {
  if (IsWriting())
    Flush();
  if (origin < 0)
    return position < 0 ? Position : Reach(position);
  if (origin == 0)
    return position == 0 ? Position : Reach(int64_t(Position) + position);
  if (position > 0 || IsSequential())
    return Position;
  // Reading to the end makes Position the stream's length: with 100 bytes, a seek of -10 from the
  // end then reaches for 90.
  Skip(INT64_MAX);
  return Reach(int64_t(Position) + position);
}

// At Position 100 with Offset 30, target 80 only moves Offset to 10, while target 60 rewinds the
// wrapped stream and reads 60 bytes. After a rewind a negative target skips nothing and ends at 0.
int StreamBuffer::Reach(int64_t target) {
  const int64_t ahead = target - Position;
  if (ahead > 0) {
    Skip(ahead);
  } else if (Offset + ahead >= 0) {
    Offset += static_cast<int>(ahead);
    Advance(static_cast<int>(ahead));
  } else if (!IsSequential() && Wrapped->Seek(0, -1) == 0) {
    // The buffered bytes belong to the old place.
    Flush();
    Position = 0;
    Skip(target);
  }
  return Position;
}

void StreamBuffer::Skip(int64_t count) {
  String chunk;
  // One byte under Allocated keeps these reads on the buffered path, so bytes fetched beyond the
  // target stay available.
  chunk.Allocate(Buffer.Allocated > 1 ? Buffer.Allocated - 1 : UnbufferedChunk);
  while (count > 0) {
    const int step = count < chunk.Remaining() ? static_cast<int>(count) : chunk.Remaining();
    const int got = Read(chunk.Data, step);
    if (got <= 0)
      break;
    count -= got;
  }
}

} // namespace Sorrel::System
