#pragma once

// Persistence: objects written to a byte stream as named records and read
// back, Strings and Paths among them.
//
//   MemoryStream bytes;                  // any Stream
//   Persistence out(bytes);
//   out.WriteName("HttpCookie");
//   out.WritePath(cookie);
//   ...
//   Persistence in(bytes);
//   if (in.ReadName("HttpCookie") && in.ReadPath(cookie)) ...
//
// The records. Numbers are little-endian whatever the machine, without
// padding:
//   name     the name's characters, then "@" (no length, no terminator);
//   String   Size and Allocated (4 bytes each, signed; Allocated is the
//            writer's capacity with its terminator, 0 for text it did not
//            own), then the Size characters without a terminator;
//   Path     the name "Path", the root's String record, the root's Count,
//            then one entry per sub-path in pre-order (a sub-path's entry,
//            its own sub-paths' entries, then its next sibling's);
//   entry    active: offset from the parent's Data, Size and Count (4 bytes
//            each) and Keep (1 byte), 13 bytes; inactive: -1 (4 bytes). An
//            inactive entry's own sub-paths still get entries (each -1); how
//            many is not stored, so a tree must have the same shape there
//            when it is read as when it was written.
//
// Stored bytes are untrusted. ReadString refuses a negative Size or
// Allocated, a Size above LargestText and a short read; ReadPath checks every
// entry against the tree before using it (see there). A refused read answers
// false and leaves what it read into empty and consistent.
//
// A Persistence is a StreamAdapter: the bytes it moves count in its own
// Position. It owns nothing; the stream must outlive it. One thread uses it,
// over a stream that nobody else uses meanwhile.

#include "sorrel/system/path.h"
#include "sorrel/system/stream.h"

namespace Sorrel::System {

// An object that stores itself to a stream as Persistence records and loads
// itself back from them; both answer whether the record moved whole.
class Persistent {
public:
  virtual ~Persistent() = default;
  virtual bool Load(Stream& stream) = 0;
  virtual bool Store(Stream& stream) = 0;
};

class Persistence : public StreamAdapter {
public:
  // The longest text a String record may hold: 64 MiB.
  static constexpr int LargestText = 64 * 1024 * 1024;
  // The deepest nesting of sub-paths a Path record may hold.
  static constexpr int DeepestPath = 256;

  explicit Persistence(Stream& stream) : StreamAdapter(stream) {}
  Persistence(const Persistence&) = delete;
  Persistence& operator=(const Persistence&) = delete;
  ~Persistence() override = default;

  using StreamAdapter::Read;
  using StreamAdapter::Write;

  // The name's characters, then "@"; true when both writes took something
  // (so false for an empty name).
  bool WriteName(const char* name);
  // Reads up to and including the next "@", but no more than the name's
  // length plus one characters; true when exactly the name came before it.
  // Asserts "name!=0" and answers false for a null name.
  bool ReadName(const char* name);

  // The String record; true when each of its three parts took something, so
  // false for an empty text, whose record is written all the same.
  bool WriteString(const String& text);
  // Reads a String record into a String that owns no buffer: it is given a
  // new one of at least Size + 1 bytes (of the stored Allocated when that is
  // larger and no more than LargestText), as String::Acquire takes a buffer
  // (a Path root drops its sub-paths without Keep and deactivates the
  // others). A String that owns a buffer is refused with the line
  // "Persistence::ReadString - Buffer is already allocated, use read
  // sequence.\n" and nothing is read. A refused record (negative numbers, a
  // Size above LargestText) or a short read answers false and leaves the
  // String empty.
  bool ReadString(String& text);

  // A root writes the Path record; a sub-path writes its entry. Then each
  // sub-path's, in order. False when the stream took fewer bytes than were
  // written.
  bool WritePath(const Path& path);
  // Reads a Path record into a root that owns no buffer (a freshly made one,
  // or a skeleton of Keep sub-paths such as a cookie's parts). The text
  // comes first (ReadString); then each entry takes the sub-path at its
  // place in the tree (the parent's first for its first entry, else the next
  // sibling of the one read before), and a new one is appended where the
  // tree has none. An entry sets Keep on the sub-path it takes but never
  // clears it: a structural sub-path stays structural. Sub-paths the record
  // does not reach stay inactive.
  //
  // False, without reading on, when the name "Path" does not come first (the
  // path is then not touched), the root owns a buffer (ReadString's line;
  // not touched either), the text is refused, the stream ends early, or an
  // entry does not fit: an offset or Size that puts the sub-path outside its
  // parent's text or before the end of the sibling read before it, an active
  // entry under an inactive parent, a negative Count, or nesting deeper than
  // DeepestPath. A path whose read failed otherwise is left empty and
  // consistent: its text released, the sub-paths the read created removed,
  // the others inactive.
  bool ReadPath(Path& path);

  // One number: 4 bytes (little-endian) or 1 byte. True when all its bytes
  // were moved.
  bool WriteInt(int value);
  bool ReadInt(int& value);
  bool WriteByte(unsigned char value);
  bool ReadByte(unsigned char& value);

private:
  // Block transfers repeated until everything moved or a block moves
  // nothing; the bytes moved.
  int Put(const char* data, int size);
  int Take(char* data, int size);
};

} // namespace Sorrel::System
