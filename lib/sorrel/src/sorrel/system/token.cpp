#include "sorrel/system/token.h"

#include "sorrel/system/address_range.h"

namespace Sorrel::System {

Token::Token(const char* data, int size) { String::Assign(data, size); }

Token::Token(const Token& token) : Disposable(), String() { Assign(token); }

Token& Token::Assign(const Token& token) {
  if (this == &token)
    return *this;
  Position = token.Position;
  Offset = token.Offset;
  Line = token.Line;
  Column = token.Column;
  if (token.Allocated > 0 || AddressRange(Data, Allocated).Holds(token.Data)) {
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
