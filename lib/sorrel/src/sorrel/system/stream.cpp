/*
 * Brings the transfers over Strings, Sequences, single characters and whole readers or writers
 * down to the block Read and Write on a char pointer and a size. Copies from a Reader to a Writer
 * run through Pump, whichever side starts them. A refused amount or sequence moves nothing and
 * answers 0. StreamAdapter passes blocks on to Wrapped and counts what moved in its own Position.
 */
#include "sorrel/system/stream.h"

#include "sorrel/system/console.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Sorrel::System {

namespace {

// The smallest block Read(String&, 0) asks for.
constexpr int LeastBlock = 8192;

// The room of a pump's String when no amount is given.
constexpr int PumpRoom = 8192;

// One round of a pump: `read` fills the String, `write` empties it. Totals
// count modulo 2^32, like Stream::Position, so pumps of more than 2 GiB
// still compare them soundly.
template <typename ReadInto, typename WriteFrom>
int Pump(int amount, const char* mismatch, ReadInto read, WriteFrom write) {
  String block;
  block.Allocate(amount < 1 ? PumpRoom : amount);
  uint32_t read_total = 0;
  uint32_t written_total = 0;
  if (amount < 1) {
    // Read(String&, 0) below goes on until the reader gives nothing more or the full block meets a
    // reader that is not readable, so one round can hold far more than PumpRoom.
    for (int count = read(block, 0); count > 0; count = read(block, 0)) {
      read_total += static_cast<uint32_t>(count);
      written_total += static_cast<uint32_t>(write(block, count));
    }
  } else {
    // A given amount is read once: if 40 of 100 bytes come, 40 are written and answered. If none
    // come, the 0 passed to write means the whole String, which is empty by then.
    const int count = read(block, amount);
    read_total = static_cast<uint32_t>(count);
    written_total = static_cast<uint32_t>(write(block, count));
  }
  // The 0 answered here does not mean that nothing moved; bytes may already have left the reader
  // and reached the writer.
  if (read_total != written_total) {
    SORREL_ERROR("%s", mismatch);
    return 0;
  }
  return static_cast<int>(read_total);
}

// Every amount is a count of bytes: a negative one is misuse.
bool Refused(int amount) {
  SORREL_ASSERT(amount >= 0);
  return amount < 0;
}

// The bytes a block transfer over a sequence moves (its Size for an amount
// of 0), or -1 after the line that refuses it.
int SequenceAmount(const Sequence& sequence, int amount, const char* nullLine, const char* largerLine) {
  if (Refused(amount))
    return -1;
  if (sequence.IsNull()) {
    SORREL_ERROR("%s", nullLine);
    return -1;
  }
  if (amount > sequence.Size) {
    SORREL_ERROR("%s", largerLine);
    return -1;
  }
  return amount == 0 ? sequence.Size : amount;
}

} // namespace

int Reader::Read(Writer& writer, int amount) {
  if (Refused(amount))
    return 0;
  return Pump(
      amount, "Reader::Read - Amount read and amount written differ.\n",
      [this](String& block, int size) { return Read(block, size); },
      [&writer](String& block, int size) { return writer.Write(block, size); });
}

int Reader::Read(String& string, int amount) {
  if (Refused(amount))
    return 0;
  if (amount > 0) {
    // Allocated includes the terminator, so an amount of 100 needs 101 and a buffer of exactly 100
    // is replaced.
    if (string.Allocated <= amount)
      string.Allocate(amount);
    const int count = Read(string.Data, amount);
    // A count outside 0 to amount is taken as nothing read, which keeps Size within the buffer
    // before Terminate uses it.
    string.Size = count > 0 && count <= amount ? count : 0;
    string.Terminate();
    return string.Size;
  }
  // A separate buffer, so that a reader may read into its own text.
  String block;
  // A String with Allocated 10001 asks for 10000 bytes; one that owns no buffer gives -1 and gets
  // LeastBlock.
  block.Allocate(string.Allocated - 1 > LeastBlock ? string.Allocated - 1 : LeastBlock);
  for (int room = block.Remaining(); room > 0; room = block.Remaining()) {
    const int count = Read(block.Data + block.Size, room);
    if (count <= 0 || count > room)
      break;
    block.Size += count;
    // The block grows only while the reader reports more; otherwise the room stays 0 and the loop
    // ends.
    if (block.Remaining() == 0 && IsReadable())
      block.Allocate(0);
  }
  string.Construct(block.Data, block.Size);
  return string.Size;
}

int Reader::Read(Sequence& sequence, int amount) {
  const int size = SequenceAmount(sequence, amount, "Reader::Read - Sequence was null.\n",
                                  "Reader::Read - Amount is greater than the sequence size.\n");
  return size < 0 ? 0 : Read(sequence.Data, size);
}

int Reader::Read(char& character) { return Read(&character, 1); }

int Writer::Write(Reader& reader, int amount) {
  if (Refused(amount))
    return 0;
  return Pump(
      amount, "Write::Write - Amount read and amount written differ.\n",
      [&reader](String& block, int size) { return reader.Read(block, size); },
      [this](String& block, int size) { return Write(block, size); });
}

int Writer::Write(const String& string, int amount) {
  if (Refused(amount))
    return 0;
  // Unlike the Sequence overload, an amount that is too large is cut rather than refused: 10 for a
  // Size of 4 writes 4.
  return Write(string.Data, amount == 0 || amount > string.Size ? string.Size : amount);
}

int Writer::Write(const Sequence& sequence, int amount) {
  const int size = SequenceAmount(sequence, amount, "Writer::Write - Sequence was null.\n",
                                  "Writer::Write - Amount is greater than the sequence size.\n");
  return size < 0 ? 0 : Write(sequence.Data, size);
}

int Writer::Write(char character) { return Write(&character, 1); }

int Stream::Seek(int, int) { return 0; }

bool Stream::IsRandom() const { return true; }

bool Stream::IsSequential() const { return !IsRandom(); }

void Stream::Advance(int amount) {
  // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 gives
  // -2147483648.
  Position = static_cast<int>(static_cast<uint32_t>(Position) + static_cast<uint32_t>(amount));
}

bool StreamAdapter::IsReadable() { return Wrapped != nullptr && Wrapped->IsReadable(); }

bool StreamAdapter::IsWriteable() { return Wrapped != nullptr && Wrapped->IsWriteable(); }

int StreamAdapter::Read(char* data, int size) {
  if (Wrapped == nullptr)
    return 0;
  const int count = Wrapped->Read(data, size);
  if (count <= 0)
    return 0;
  Advance(count);
  return count;
}

int StreamAdapter::Write(const char* data, int size) {
  if (Wrapped == nullptr)
    return 0;
  const int count = Wrapped->Write(data, size);
  if (count <= 0)
    return 0;
  Advance(count);
  return count;
}

int StreamAdapter::Seek(int position, int origin) {
  // Position takes the wrapped stream's answer here, replacing the adapter's own count of moved
  // bytes. Without a random stream nothing moves and the present Position is answered.
  if (Wrapped != nullptr && Wrapped->IsRandom())
    Position = Wrapped->Seek(position, origin);
  return Position;
}

bool StreamAdapter::IsRandom() const { return Wrapped != nullptr && Wrapped->IsRandom(); }

} // namespace Sorrel::System
