#include "sorrel/system/stream_enumerator.h"

#include "sorrel/system/console.h"
#include "sorrel/system/path_enumerator.h"

#include <algorithm>
#include <utility>

namespace Sorrel::System {

namespace {

// The most bytes one read asks for.
constexpr int PIECE = 256;

} // namespace

bool StreamEnumerator::IsReadable() { return !Exhausted && Source->IsReadable(); }

void StreamEnumerator::Fill() {
  if (Buffer.Remaining() < PIECE)
    Buffer.Reserve(PIECE);
  if (Buffer.Remaining() < PIECE) {
    Exhausted = true;
    return;
  }
  const int read = std::clamp(Source->Read(Buffer.Data + Buffer.Size, PIECE), 0, PIECE);
  // A reader that calls itself readable and gives nothing would otherwise
  // be asked for ever.
  Exhausted = read == 0;
  Buffer.Size += read;
  Buffer.Terminate();
}

Substring StreamEnumerator::ReadNext() {
  if (Buffer.Data == nullptr)
    Fill();
  if (Separators.Size == 0)
    return Substring();
  Buffer.Left(-std::min(Consumed, Buffer.Size));
  Consumed = 0;
  Ending = Substring();
  // Bytes already searched for every separator: a separator that ends
  // among them has been looked for.
  int searched = 0;
  for (;;) {
    const bool readable = IsReadable();
    if (!readable && Buffer.Size == 0)
      return Substring();
    int found = -1;
    int longest = 0;
    PathEnumerator separators(Separators);
    for (bool more = separators.First(); more; more = separators.Move()) {
      const Path& separator = separators.Reference();
      longest = std::max(longest, separator.Size);
      const int from = std::max(0, searched - separator.Size + 1);
      const int at = found == 0 ? -1 : Buffer.IndexOf(from, separator.Data, separator.Size);
      if (at >= 0 && (found < 0 || at < found)) {
        found = at;
        Ending = Substring(Buffer.Data + at, separator.Size);
      }
    }
    // A separator that could begin at or before the one found, and is not
    // read whole yet, would come first: the rest of the stream decides.
    if (found >= 0 && (!readable || found + longest <= Buffer.Size)) {
      Consumed = found + Ending.Size;
      return Substring(Buffer.Data, found);
    }
    if (!readable) {
      Consumed = Buffer.Size;
      return Substring(Buffer.Data, Buffer.Size);
    }
    // Found too near the end, the search starts again from the front.
    searched = found >= 0 ? 0 : Buffer.Size;
    Fill();
  }
}

Substring StreamEnumerator::ReadPrevious() {
  SORREL_ERROR("StreamEnumerator::Last - Method not supported.\n");
  return Substring();
}

void StreamEnumerator::Step(String& passed, String& held, bool forwards) {
  passed = Item;
  if (held.Data != nullptr) {
    Item = std::move(held);
    return;
  }
  const Substring read = forwards ? ReadNext() : ReadPrevious();
  Item.Construct(read.Data, read.Size);
}

bool StreamEnumerator::Move(int amount) {
  const int64_t steps = int64_t{amount} * Direction;
  if (steps > 0) {
    ++Position;
    Step(Behind, Ahead, true);
  } else if (steps < 0) {
    --Position;
    Step(Ahead, Behind, false);
  }
  return Has();
}

bool StreamEnumerator::First() {
  Position = 0;
  Direction = 1;
  Buffer.Release();
  Consumed = 0;
  Ending = Substring();
  Item.Destroy();
  Ahead.Destroy();
  Behind.Destroy();
  return Move(1);
}

bool StreamEnumerator::Last() {
  SORREL_ERROR("StreamEnumerator::Last - Method not implemented.\n");
  return false;
}

String& StreamEnumerator::Reference() {
  SORREL_ASSERT_TEXT(Has(), "Has()");
  return Item;
}

} // namespace Sorrel::System
