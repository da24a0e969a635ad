/*
 * Keeps the stream's bytes in the inherited String text: writing appends at the end, and reading
 * copies from one end and then cuts that end off.
 */
#include "sorrel/system/string_stream.h"

#include "sorrel/system/console.h"

#include <cstring>

namespace Sorrel::System {

bool StringStream::IsReadable() { return Size > 0; }

bool StringStream::IsWriteable() { return true; }

int StringStream::Read(char* data, int size) {
  SORREL_ASSERT_TEXT((data == nullptr && size == 0) || (data != nullptr && size >= 0),
                     "(data == 0 && size == 0) || (data != 0 && size >= 0)");
  if (data == nullptr || size < 0)
    return 0;
  if (size > Size)
    size = Size;
  if (size == 0 || (Order != 0 && Order != 1))
    return 0;
  // The destination may be this String's own buffer.
  if (Order == 0) {
    std::memmove(data, Data, static_cast<size_t>(size));
    Left(-size);
  } else {
    std::memmove(data, Data + Size - size, static_cast<size_t>(size));
    Right(-size);
  }
  return size;
}

int StringStream::Write(const char* data, int size) {
  if (size == 0)
    return 0;
  // Append inserts nothing for null data or a negative size, so the growth of Size gives the
  // count, not the argument.
  const int before = Size;
  Append(data, size);
  return Size - before;
}

} // namespace Sorrel::System
