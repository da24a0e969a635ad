#pragma once

// The cursor that parsers read text through.
//
// A Scanner holds the text being scanned and the cursor in one Token, Text:
// Text.Offset is the cursor's index in Text's characters, Text.Position its
// absolute position, Text.Line and Text.Column its line and column.
//
// Two ways to advance: Next counts columns, Skip counts line breaks. A carriage
// return or line feed passed with Skip adds a line and sets the column to 0;
// passing a character with Next never counts a line. So CR LF passed with two
// Skips counts two lines; a parser passes the LF of a CR LF with Next.
//
// Taking text out: Mark at the first character, advance over it, then Trap
// with offset -1; the token is then the text from the mark up to the cursor,
// the cursor excluded. Trap refuses a token that was not marked in this
// scanner's text, so a Mark that failed at the end makes its Trap fail too.
//
// Backing out: Store saves the cursor into a token of the caller's, Load puts
// it back. The scanner keeps no stack; nesting uses the caller's tokens.
//
// Refusals are false or null results; a refused operation changes nothing,
// except Mark, which has already cleared or released its token. Nothing reads
// outside the text.

#include "sorrel/system/token.h"

namespace Sorrel::System {

class Scanner {
public:
  // The text and the cursor.
  Token Text;

  Scanner() = default;
  // Scans the characters in place (Text is a view of them).
  Scanner(const char* data, int size) : Text(data, size) {}
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  virtual ~Scanner() = default;

  // `count` characters starting `offset` places after the cursor (a negative
  // offset looks behind it), or null when they are not all in the text.
  virtual const char* Load(int offset, int count) = 0;
  virtual const char* Load(int count) = 0;
  // The character at the cursor, or null at the end.
  virtual const char* Load() = 0;

  // Advances over characters, counting line breaks.
  virtual bool Skip(int count) = 0;
  virtual bool Skip() { return Skip(1); }
  // Advances over characters, counting columns.
  virtual bool Next(int count) = 0;
  virtual bool Next() { return Next(1); }
  // Moves the cursor past the last character.
  virtual bool End() = 0;

  // Makes the substring or token begin at the cursor; the token is released
  // first (its counters become 0).
  virtual bool Mark(Substring& substring) = 0;
  virtual bool Mark(Token& token) = 0;
  // Makes the substring or token end at the character `offset` places after
  // the cursor, that character included (-1: just before the cursor).
  virtual bool Trap(Substring& substring, int offset) = 0;
  virtual bool Trap(Token& token, int offset) = 0;

  // Restores the text and cursor from a token saved with Store.
  virtual bool Load(Token& token) = 0;
  // Saves the text and cursor into the token.
  virtual bool Store(Token& token) = 0;

  virtual int Position() = 0;
  virtual int Column() = 0;
  virtual int Line() = 0;

  // True when Load with the same arguments is not null.
  bool Has(int offset, int count) { return Load(offset, count) != nullptr; }
  bool Has(int count) { return Has(0, count); }
  // True when there is a character at the cursor.
  bool IsValid() { return Load() != nullptr; }
};

// A Scanner over text in memory, which it does not copy: the text must
// outlive the scanner, or be replaced first by giving Text a new view
// (Text.Release(), then Text.Assign(data, size)).
//
// Column counts only the characters passed with Next; a line break passed
// with Skip sets it to 0, other characters passed with Skip leave it as it is.
class StringScanner : public Scanner {
public:
  // Each stands at the first character: Offset, Position, Line and Column 0.
  StringScanner() = default;
  StringScanner(const char* data, int size) : Scanner(data, size) {}
  explicit StringScanner(const Sequence& sequence) : Scanner(sequence.Data, sequence.Size) {}
  // Measures a zero-terminated text; null scans nothing.
  explicit StringScanner(const char* text) : Scanner(text, Sequences::Length(text)) {}

  const char* Load(int offset, int count) override;
  const char* Load(int count) override { return Load(0, count); }
  const char* Load() override { return Load(0, 1); }

  // False at the end, where nothing changes.
  bool Skip() override;
  // True for a count of 0 or less. Passes at most the characters left, and
  // is false when it could not pass them all.
  bool Skip(int count) override;
  // False at the end, where nothing changes.
  bool Next() override { return Next(1); }
  // False for a negative count or one beyond the end; nothing moves then.
  // Inline: a parser moves on by a token at a time.
  bool Next(int count) override {
    if (Text.Data == nullptr || count < 0 || int64_t{Text.Offset} + count > Text.Size)
      return false;
    Text.Offset += count;
    Text.Position += count;
    Text.Column += count;
    return true;
  }
  // Position, Line and Column keep their values.
  bool End() override;

  bool Mark(Substring& substring) override;
  // A token that owns text gives it up first.
  bool Mark(Token& token) override;
  // False when the token's characters do not start inside this text, or when
  // it would end outside the text or before its start.
  bool Trap(Substring& substring, int offset) override;
  bool Trap(Token& token, int offset) override;

  bool Load(Token& token) override;
  bool Store(Token& token) override;

  int Position() override { return Text.Position; }
  int Column() override { return Text.Column; }
  int Line() override { return Text.Line; }

private:
  // The end of a trap `offset` places after the cursor, or null.
  const char* TrapEnd(const char* start, int offset) const;
};

} // namespace Sorrel::System
