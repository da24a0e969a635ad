/*
 * Keeps a stream's bytes in a string with one cursor shared by reads, writes and seeks. A transfer
 * records the size asked, has Allowed cut it down, moves the bytes and copies the cursor to
 * Position.
 */
#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace Sorrel::Test {

std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  // The period of 53 does not divide block sizes such as 64: byte 53 is 'A' again, but byte 64 is
  // 'L'.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>('A' + i % 53);
  return bytes;
}

bool MemoryStream::IsReadable() { return Cursor < Bytes.size(); }

size_t MemoryStream::Allowed(int size, int chunk) const {
  size_t allowed = static_cast<size_t>(size);
  if (chunk > 0)
    allowed = std::min(allowed, static_cast<size_t>(chunk));
  // With Broken 10 and Cursor 7, a request for 8 gives 3. From 10 on it gives 0, where the
  // unsigned subtraction would wrap.
  if (Broken != Whole)
    allowed = std::min(allowed, Broken > Cursor ? Broken - Cursor : 0);
  return allowed;
}

int MemoryStream::Read(char* data, int size) {
  ReadsAsked.push_back(size);
  if (data == nullptr || size <= 0 || Cursor >= Bytes.size())
    return 0;
  const size_t count = std::min(Allowed(size, ReadChunk), Bytes.size() - Cursor);
  std::memcpy(data, Bytes.data() + Cursor, count);
  Cursor += count;
  Position = static_cast<int>(Cursor);
  return static_cast<int>(count);
}

int MemoryStream::Write(const char* data, int size) {
  WritesAsked.push_back(size);
  if (data == nullptr || size <= 0 || !Writeable)
    return 0;
  const size_t count = Allowed(size, WriteChunk);
  if (Cursor + count > Bytes.size())
    Bytes.resize(Cursor + count);
  Bytes.replace(Cursor, count, data, count);
  Cursor += count;
  Position = static_cast<int>(Cursor);
  return static_cast<int>(count);
}

int MemoryStream::Seek(int position, int origin) {
  Seeks.emplace_back(position, origin);
  if (Sequential)
    return Position;
  const long long base = origin < 0 ? 0 : origin == 0 ? static_cast<long long>(Cursor)
                                                      : static_cast<long long>(Bytes.size());
  // Summed in long long, so a large position cannot overflow before the range check.
  const long long target = base + position;
  if (target >= 0 && target <= static_cast<long long>(Bytes.size()))
    Cursor = static_cast<size_t>(target);
  Position = static_cast<int>(Cursor);
  return Position;
}

} // namespace Sorrel::Test
