#include "sorrel/system/stream_scanner.h"

#include "sorrel/system/characters.h"

#include <algorithm>

namespace Sorrel::System {

namespace {

// Stream positions wrap round at 2^32; their differences stay right.
int Advanced(int position, int64_t amount) {
  return static_cast<int>(static_cast<uint32_t>(position) + static_cast<uint32_t>(amount));
}

int Distance(int from, int to) {
  return static_cast<int>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

} // namespace

bool StreamScanner::Ended() const { return Text.Offset > 0 && Text.Offset >= Text.Size; }

int64_t StreamScanner::IndexOf(int position) const { return Distance(Text.Position, position); }

int StreamScanner::Fill(int64_t amount) {
  if (amount <= 0 || Drained)
    return 0;
  amount = std::min<int64_t>(amount, String::Largest - Text.Size);
  if (amount <= 0)
    return 0;
  const int room = static_cast<int>(amount);
  Text.Reserve(room);
  if (Text.Remaining() < room)
    return 0;
  const int read = std::clamp(Source->Read(Text.Data + Text.Size, room), 0, room);
  Text.Size += read;
  Text.Terminate();
  Started = Started || read > 0;
  // A stream that has given nothing yet may still be waited for.
  Drained = Started && read < room;
  return read;
}

void StreamScanner::Close(const Token& token) {
  for (int index = Marks.Size - 1; index >= 0; --index)
    if (Marks.Data[index].Mark == &token)
      Marks.RemoveAt(index);
}

void StreamScanner::Drop(bool marks) {
  int64_t first = Text.Offset;
  if (Storing)
    first = std::min(first, IndexOf(Kept));
  if (marks)
    for (int index = 0; index < Marks.Size; ++index)
      first = std::min(first, IndexOf(Marks.Data[index].Position));
  first = std::min<int64_t>(first, Text.Size);
  if (first <= 0)
    return;
  const int dropped = static_cast<int>(first);
  Text.Left(-dropped);
  Text.Position = Advanced(Text.Position, dropped);
  Text.Offset -= dropped;
}

const char* StreamScanner::Load(int offset, int count) {
  if (Ended() || count < 0)
    return nullptr;
  const int64_t start = int64_t{Text.Offset} + offset;
  const int64_t end = start + count;
  if (start < 0)
    return nullptr;
  // A look beyond the end leaves the cursor where it is: the bytes before
  // the end are still the parser's to read.
  if (end > Text.Size) {
    const int64_t missing = end - Text.Size;
    if (Fill(missing) < missing)
      return nullptr;
  }
  return Text.Data ? Text.Data + start : nullptr;
}

bool StreamScanner::Skip() {
  if (Text.Offset > Text.Size)
    return false;
  // Looking first reads the character on a fresh scanner too, so that a
  // line break at the very start is counted.
  const char* at = Load();
  if (at != nullptr && Characters::IsNewline(*at)) {
    ++Text.Line;
    Text.Column = 0;
  }
  return Next();
}

bool StreamScanner::Skip(int count) {
  if (Ended())
    return false;
  for (; count > 0; --count)
    if (!Skip())
      return false;
  return true;
}

bool StreamScanner::Next(int count) {
  if (Ended())
    return false;
  if (count >= 0 && Marks.Size == 0)
    Drop(false);
  const int64_t landing = int64_t{Text.Offset} + count;
  if (landing < 0)
    return false;
  if (count >= 0 && landing >= Text.Size) {
    // One byte more than the landing place needs tells a character there
    // from the end of the stream. A read that comes short is judged against
    // the data held before it, except on a fresh scanner.
    const int held = Text.Size;
    const int64_t want = landing + 1 - held;
    const int64_t read = Fill(want);
    if (read < want && landing != held && (held > 0 || landing > Text.Size)) {
      Text.Column = Advanced(Text.Column, Text.Size - Text.Offset);
      Text.Offset = Text.Size;
      return false;
    }
  }
  Text.Offset = static_cast<int>(landing);
  Text.Column = Advanced(Text.Column, count);
  return true;
}

bool StreamScanner::End() {
  Text.Offset = Text.Size + 1;
  return true;
}

bool StreamScanner::Mark(Substring& substring) {
  substring.Assign(nullptr, 0);
  return false;
}

bool StreamScanner::Mark(Token& token) {
  if (&token == &Text)
    return false;
  Close(token);
  token.Release();
  if (Ended())
    return false;
  token.Position = Position();
  token.Offset = -1;
  Marks.Append(OpenMark{&token, token.Position});
  return true;
}

bool StreamScanner::Trap(Substring&, int) { return false; }

bool StreamScanner::Trap(Token& token, int offset) {
  if (token.Offset != -1 || &token == &Text)
    return false;
  const int64_t start = IndexOf(token.Position);
  const int64_t end = int64_t{Text.Offset} + offset + 1;
  if (start < 0 || end < start || end > Text.Size)
    return false;
  token.Construct(Text.Data + start, static_cast<int>(end - start));
  Close(token);
  if (Marks.Size > 0)
    Drop(true);
  return true;
}

bool StreamScanner::Load(Token& token) {
  if (&token == &Text)
    return true;
  if (token.Size < 0 || (token.Data == nullptr && token.Size > 0) || token.Offset < 0 ||
      token.Offset > token.Size + 1)
    return false;
  const int cursor = Advanced(token.Position, token.Offset);
  // A state stored here: the buffer holds every byte from the earliest
  // stored position on, so the saved text is needed only for the bytes
  // before the buffer's first one.
  const int before = Distance(token.Position, Text.Position);
  const int64_t at = IndexOf(cursor);
  if (Storing && IndexOf(Kept) <= at && at <= Text.Size && before <= token.Size &&
      at + std::max(before, 0) >= 0 && IndexOf(Advanced(token.Position, token.Size)) <= Text.Size) {
    if (before > 0) {
      Text.Insert(token.Data, before, 0);
      Text.Position = token.Position;
    }
    Text.Offset = static_cast<int>(IndexOf(cursor));
  } else {
    Text.Construct(token.Data, token.Size);
    Text.Position = token.Position;
    Text.Offset = token.Offset;
  }
  Text.Line = token.Line;
  Text.Column = token.Column;
  return true;
}

bool StreamScanner::Store(Token& token) {
  if (&token == &Text)
    return true;
  Close(token);
  token.Assign(Text);
  const int cursor = Position();
  if (!Storing || IndexOf(cursor) < IndexOf(Kept))
    Kept = cursor;
  Storing = true;
  return true;
}

int StreamScanner::Position() { return Advanced(Text.Position, Text.Offset); }

} // namespace Sorrel::System
