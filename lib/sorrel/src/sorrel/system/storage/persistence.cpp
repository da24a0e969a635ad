#include "sorrel/system/storage/persistence.h"

#include "sorrel/structure/array.h"
#include "sorrel/system/console.h"
#include "sorrel/system/sequences.h"

#include <cstdint>

namespace Sorrel::System {

namespace {

// The entry of an inactive sub-path.
constexpr int InactiveEntry = -1;

// The most bytes of a text read at once.
constexpr int TextBlock = 64 * 1024;

// Reads the entries of one Path record into the tree below a root whose text
// was just read, and takes the tree back to its skeleton when the record
// turns out bad.
class EntryReader {
public:
  explicit EntryReader(Persistence& source) : Source(source) {}

  // `count` entries for the sub-paths of `parent`, which lies `depth` levels
  // below the root.
  bool Read(Path& parent, int count, int depth);
  // Removes what the reading created, latest first, so that no sub-path is
  // removed after the one holding it; then the root drops its text and
  // deactivates what is left.
  void Undo(Path& root);

private:
  // The sub-path an entry after `previous` (null for a parent's first) takes:
  // the one the tree has there, or a new one appended.
  Path* Place(Path& parent, Path* previous);
  // One active entry's fields, checked against the parent and the active
  // sibling read before; the sub-path takes its view.
  bool ReadActive(Path& parent, Path& path, const Path* before, int offset, int& count);

  Persistence& Source;
  Structure::Array<Path*> Created;
};

bool EntryReader::Read(Path& parent, int count, int depth) {
  if (count < 0 || (count > 0 && depth >= Persistence::DeepestPath))
    return false;
  const Path* before = nullptr;
  Path* previous = nullptr;
  for (int index = 0; index < count; ++index) {
    Path* path = Place(parent, previous);
    previous = path;
    int offset = 0;
    if (!Source.ReadInt(offset))
      return false;
    int below = 0;
    if (offset == InactiveEntry) {
      path->Deactivate();
      below = path->Count();
    } else {
      if (!ReadActive(parent, *path, before, offset, below))
        return false;
      before = path;
    }
    if (!Read(*path, below, depth + 1))
      return false;
  }
  return true;
}

Path* EntryReader::Place(Path& parent, Path* previous) {
  Path* path = previous ? previous->Next() : parent.First();
  if (path)
    return path;
  path = new Path();
  parent.Append(path);
  Created.Append(path);
  return path;
}

bool EntryReader::ReadActive(Path& parent, Path& path, const Path* before, int offset, int& count) {
  int size = 0;
  unsigned char keep = 0;
  if (!Source.ReadInt(size) || !Source.ReadInt(count) || !Source.ReadByte(keep))
    return false;
  if (!parent.IsActivated() || offset < 0 || size < 0 || count < 0 ||
      int64_t(offset) + size > parent.Size)
    return false;
  char* data = parent.Data + offset;
  if (before && data < before->Data + before->Size)
    return false;
  // Every sub-path after this one and below it is still inactive: the root's
  // text was just given, which deactivated the tree, and entries come in
  // text order. So the view fits without moving anything else.
  path.Data = data;
  path.Size = size;
  // A record never clears Keep: the owner of a structural sub-path (a
  // cookie's part) points to it, and a later Clear must not delete it.
  path.Keep = path.Keep || keep != 0;
  return true;
}

void EntryReader::Undo(Path& root) {
  for (int index = Created.Size - 1; index >= 0; --index) {
    Path* path = Created[index];
    path->Parent()->Remove(path);
  }
  root.Discard(true);
}

} // namespace

int Persistence::Put(const char* data, int size) {
  int done = 0;
  while (done < size) {
    const int count = Write(data + done, size - done);
    if (count <= 0)
      break;
    done += count;
  }
  return done;
}

int Persistence::Take(char* data, int size) {
  int done = 0;
  while (done < size) {
    const int count = Read(data + done, size - done);
    if (count <= 0)
      break;
    done += count;
  }
  return done;
}

bool Persistence::WriteName(const char* name) {
  const int named = Put(name, Sequences::Length(name));
  const int marked = Put("@", 1);
  return named > 0 && marked > 0;
}

bool Persistence::ReadName(const char* name) {
  SORREL_ASSERT_TEXT(name != nullptr, "name!=0");
  if (!name)
    return false;
  const int length = Sequences::Length(name);
  int index = 0;
  char character = 0;
  bool same = true;
  while (index <= length && Take(&character, 1) == 1) {
    if (character == '@')
      return same && index == length;
    same = same && index < length && character == name[index];
    ++index;
  }
  return false;
}

bool Persistence::WriteString(const String& text) {
  const bool sized = WriteInt(text.Size);
  const bool allocated = WriteInt(text.Allocated);
  const int written = text.Size > 0 ? Put(text.Data, text.Size) : 0;
  return sized && allocated && written > 0;
}

bool Persistence::ReadString(String& text) {
  if (text.Allocated > 0) {
    SORREL_ERROR("Persistence::ReadString - Buffer is already allocated, use read sequence.\n");
    return false;
  }
  int size = 0;
  int allocated = 0;
  bool read = ReadInt(size) && ReadInt(allocated) && size >= 0 && allocated >= 0 &&
              size <= LargestText;
  // The buffer grows with what arrives, so a record that claims more than
  // the stream holds costs one block of room beyond what the stream gave.
  String buffer;
  while (read && buffer.Size < size) {
    const int block = size - buffer.Size < TextBlock ? size - buffer.Size : TextBlock;
    buffer.Reserve(block);
    const int count = Take(buffer.Data + buffer.Size, block);
    buffer.Right(count);
    read = count == block;
  }
  if (!read) {
    text.Destroy();
    return false;
  }
  const int capacity = allocated > size + 1 && allocated <= LargestText ? allocated : size + 1;
  if (buffer.Allocated != capacity)
    buffer.Allocate(capacity - 1);
  text.Acquire(buffer);
  return true;
}

bool Persistence::WritePath(const Path& path) {
  bool written = true;
  const Path* parent = path.Parent();
  if (!parent)
    written = Put("Path@", 5) == 5 && WriteInt(path.Size) && WriteInt(path.Allocated) &&
              Put(path.Data, path.Size) == path.Size && WriteInt(path.Count());
  else if (!path.IsActivated())
    written = WriteInt(InactiveEntry);
  else
    written = WriteInt(static_cast<int>(path.Data - parent->Data)) && WriteInt(path.Size) &&
              WriteInt(path.Count()) && WriteByte(path.Keep ? 1 : 0);
  for (const Path* child = path.First(); child && written; child = child->Next())
    written = WritePath(*child);
  return written;
}

bool Persistence::ReadPath(Path& path) {
  if (!ReadName("Path"))
    return false;
  // Refused with ReadString's line; nothing more is read.
  if (path.Allocated > 0)
    return ReadString(path);
  EntryReader entries(*this);
  int count = 0;
  if (ReadString(path) && ReadInt(count) && entries.Read(path, count, 0))
    return true;
  entries.Undo(path);
  return false;
}

bool Persistence::WriteInt(int value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  const char bytes[4] = {static_cast<char>(bits & 0xFFu), static_cast<char>((bits >> 8) & 0xFFu),
                         static_cast<char>((bits >> 16) & 0xFFu),
                         static_cast<char>((bits >> 24) & 0xFFu)};
  return Put(bytes, 4) == 4;
}

bool Persistence::ReadInt(int& value) {
  unsigned char bytes[4] = {};
  if (Take(reinterpret_cast<char*>(bytes), 4) != 4)
    return false;
  const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24;
  value = static_cast<int>(bits);
  return true;
}

bool Persistence::WriteByte(unsigned char value) {
  const char byte = static_cast<char>(value);
  return Put(&byte, 1) == 1;
}

bool Persistence::ReadByte(unsigned char& value) {
  char byte = 0;
  if (Take(&byte, 1) != 1)
    return false;
  value = static_cast<unsigned char>(byte);
  return true;
}

} // namespace Sorrel::System
