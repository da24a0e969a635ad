/*
 * Plays a file system from the object's own fields and ignores the File it is handed, so all files
 * share one open state, one Cursor and one Written text.
 */
#include "support/recording_file_system.h"

#include <algorithm>
#include <cstring>

namespace Sorrel::Test {

constinit const System::Identity RecordingFileSystem::Family;

bool RecordingFileSystem::Open(System::File&, System::FileMode access, System::FileMode type,
                               System::FileMode options, System::FileMode flags) {
  Opens.push_back({access, type, options, flags});
  // A refused open also clears the state left by an earlier successful one.
  Opened = Accepted.count(access | type | options | flags) > 0;
  return Opened;
}

bool RecordingFileSystem::Close(System::File&) {
  ++Closes;
  const bool wasOpen = Opened;
  Opened = false;
  return wasOpen;
}

int RecordingFileSystem::Read(System::File&, char* data, int size) {
  // With 5 bytes, Cursor 3 and size 4, this copies 2; at the end it gives 0. Cursor must not
  // exceed the size of Bytes, or the unsigned subtraction wraps.
  const size_t count = std::min(static_cast<size_t>(size), Bytes.size() - Cursor);
  std::memcpy(data, Bytes.data() + Cursor, count);
  Cursor += count;
  return static_cast<int>(count);
}

int RecordingFileSystem::Write(System::File&, const char* data, int size) {
  Written.append(data, static_cast<size_t>(size));
  return size;
}

} // namespace Sorrel::Test
