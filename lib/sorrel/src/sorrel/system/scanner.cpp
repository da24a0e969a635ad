/*
 * Moves a cursor through text in memory and cuts tokens out of it by address. Bounds are checked
 * against Text.Offset and Text.Size; Position, Line and Column are carried along and limit
 * nothing. Mark stores the cursor's address in a token, and Trap later computes the size from that
 * address, so Text must still view the same characters in between.
 */
#include "sorrel/system/scanner.h"

#include "sorrel/system/address_range.h"
#include "sorrel/system/characters.h"

#include <cstdint>

namespace Sorrel::System {

const char* StringScanner::Load(int offset, int count) {
  if (Text.Data == nullptr || count < 0)
    return nullptr;
  // Widened to 64 bits so that the sums cannot overflow before the check. With Size 10 and Offset
  // 8, a count of 2 reaches 10 and passes; 3 is refused.
  const int64_t start = int64_t{Text.Offset} + offset;
  if (start < 0 || start + count > Text.Size)
    return nullptr;
  return Text.Data + start;
}

bool StringScanner::Skip() {
  if (Text.Data == nullptr || Text.Offset >= Text.Size)
    return false;
  if (Characters::IsNewline(Text.Data[Text.Offset])) {
    ++Text.Line;
    Text.Column = 0;
  }
  ++Text.Offset;
  ++Text.Position;
  return true;
}

bool StringScanner::Skip(int count) {
  for (; count > 0; --count)
    if (!Skip())
      return false;
  return true;
}

bool StringScanner::End() {
  Text.Offset = Text.Size;
  return true;
}

bool StringScanner::Mark(Substring& substring) {
  // Cleared before the test, so that a failed Mark leaves a null start, which TrapEnd refuses.
  substring.Assign(nullptr, 0);
  if (Text.Data == nullptr || Text.Offset >= Text.Size)
    return false;
  substring.Data = Text.Data + Text.Offset;
  return true;
}

bool StringScanner::Mark(Token& token) {
  // An owned text would otherwise stay allocated under the view.
  token.Destroy();
  token.Release();
  if (Text.Data == nullptr || Text.Offset >= Text.Size)
    return false;
  token.Data = Text.Data + Text.Offset;
  return true;
}

const char* StringScanner::TrapEnd(const char* start, int offset) const {
  if (Text.Data == nullptr || start == nullptr)
    return nullptr;
  // The start may lie in another text.
  if (!AddressRange(Text.Data, Text.Size).Holds(start))
    return nullptr;
  const int64_t first = start - Text.Data;
  // One past the last character included: with the cursor at 7, offset -1 gives 7, and a token
  // marked at 3 gets size 4.
  const int64_t end = int64_t{Text.Offset} + offset + 1;
  if (end > Text.Size || end < first)
    return nullptr;
  return Text.Data + end;
}

bool StringScanner::Trap(Substring& substring, int offset) {
  const char* end = TrapEnd(substring.Data, offset);
  if (end == nullptr)
    return false;
  substring.Size = static_cast<int>(end - substring.Data);
  return true;
}

bool StringScanner::Trap(Token& token, int offset) {
  const char* end = TrapEnd(token.Data, offset);
  if (end == nullptr)
    return false;
  token.Size = static_cast<int>(end - token.Data);
  return true;
}

bool StringScanner::Load(Token& token) {
  Text.Assign(token);
  return true;
}

bool StringScanner::Store(Token& token) {
  token.Assign(Text);
  return true;
}

} // namespace Sorrel::System
