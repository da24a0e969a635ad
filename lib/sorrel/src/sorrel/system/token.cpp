#include "sorrel/system/token.h"

#include <cstdint>

namespace Sorrel::System {

namespace {

// True when the characters at `data` start inside the owned buffer of
// `string`.
bool StartsInside(const char* data, const String& string) {
  if (data == nullptr || string.Allocated <= 0)
    return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(string.Data);
  return at >= begin && at - begin < static_cast<uintptr_t>(string.Allocated);
}

} // namespace

Token::Token(const char* data, int size) { String::Assign(data, size); }

Token::Token(const Token& token) : Disposable(), String() { Assign(token); }

Token& Token::Assign(const Token& token) {
  if (this == &token)
    return *this;
  Position = token.Position;
  Offset = token.Offset;
  Line = token.Line;
  Column = token.Column;
  if (token.Allocated > 0 || StartsInside(token.Data, *this)) {
    // Freeing the own buffer would leave a view into it dangling, so such a
    // view is copied like an owned text.
    Construct(token.Data, token.Size);
    return *this;
  }
  Destroy();
  String::Assign(token.Data, token.Size);
  return *this;
}

void Token::Discard() {
  if (Offset <= 0)
    return;
  Position += Offset;
  Left(-Offset);
  Offset = 0;
}

void Token::Release() {
  Position = 0;
  Offset = 0;
  Line = 0;
  Column = 0;
  String::Release();
}

} // namespace Sorrel::System
