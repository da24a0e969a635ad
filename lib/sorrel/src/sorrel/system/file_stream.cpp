/*
 * Passes stream calls on to the File, opening it on demand in the two readiness checks. Transfers
 * advance Position by the count the File answers, while a Seek overwrites it with the File's
 * answer.
 */
#include "sorrel/system/file_stream.h"

namespace Sorrel::System {

bool FileStream::IsReadable() { return Target.IsReadable() && (Target.IsOpen() || Target.OpenReadable()); }

bool FileStream::IsWriteable() {
  if (!Target.IsWriteable())
    return false;
  return Target.IsOpen() || Target.Open(MODE_READ | TYPE_BINARY | OPTIONS_READWRITE);
}

int FileStream::Read(char* data, int size) {
  const int count = Target.Read(data, size);
  Advance(count);
  return count;
}

int FileStream::Write(const char* data, int size) {
  const int count = Target.Write(data, size);
  Advance(count);
  return count;
}

int FileStream::Seek(int position, int origin) {
  Position = Target.Seek(position, origin);
  return Position;
}

} // namespace Sorrel::System
