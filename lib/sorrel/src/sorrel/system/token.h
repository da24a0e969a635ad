#pragma once

// A piece of text together with the place where a scanner found it.
//
// A Token is a String, so it either refers to text it does not own (a view
// into the scanned text) or owns a copy. Scanners keep their cursor in one
// (sorrel/system/scanner.h), and parsers mark the text they accept into
// another. Copying a token saves a place: a scanner loaded with the copy is
// back where the copy was taken.

#include "sorrel/system/string.h"

namespace Sorrel::System {

class Token : public String {
public:
  // For a scanner's own token: the absolute position of the cursor. For a
  // token marked by a stream scanner: the position of its first character.
  int Position = 0;
  // The cursor's index in the token's own text (a scanner's token); -1 while
  // the mark of a stream scanner's token is open.
  int Offset = 0;
  // Line breaks counted so far; the first line is line 0.
  int Line = 0;
  // Characters counted on the current line.
  int Column = 0;

  Token() = default;
  // A view of the characters: nothing is copied or allocated.
  Token(const char* data, int size);
  // Copies the counters; an owned text is copied, a view is shared.
  Token(const Token& token);
  Token& operator=(const Token& token) { return Assign(token); }
  ~Token() override = default;

  using String::Assign;
  // The copy rule of the copy constructor, for an existing token. A token that
  // owns text and is given a view frees its own text first; given a view into
  // its own text, it keeps a copy of those characters instead.
  Token& Assign(const Token& token);

  // Drops the text before the cursor from a token that owns its text:
  // Position grows by Offset, the first Offset characters go and Offset
  // becomes 0. Line and Column stay.
  void Discard();

  // Sets the four counters to 0, then releases the text as a String does (an
  // owned text is emptied and kept, a view is cleared).
  void Release() override;
};

} // namespace Sorrel::System
