#pragma once

// StreamScanner: the Scanner (sorrel/system/scanner.h) over the bytes of a
// Reader, for grammars that read from a stream rather than from text in
// memory (an HTTP message from a socket, fields from a formatted stream).
//
//   StreamParser parser(socketReader);          // sorrel/system/stream_parser.h
//   if (parser.Accept("GET", 3)) ...
//
// The buffer. Text holds the bytes read and kept: Text.Position is the
// stream position of its first byte, Text.Offset the cursor's index in it,
// so the cursor stands at stream position Text.Position + Text.Offset
// (Position()). Bytes come from the reader only when the parser looks at or
// moves over them, and exactly as many as are missing, so a Reader that is
// not itself buffered is asked for one byte at a time. Bytes that nothing
// needs any more leave the buffer from the front: with no mark open and no
// Store made, every Next forgets the text before the cursor, and a long
// stream is parsed in the space of the longest open token.
//
// The end. A block read that gives fewer bytes than asked, once the stream
// has given anything, is the end of the stream: the reader is not asked
// again. A Next that would pass the end moves the cursor to the end of the
// data; a look beyond it moves nothing, so the bytes before the end are
// parsed as they would be in memory (a StreamParser answers as a
// StringParser over the same bytes). A stream that has given nothing at
// all is asked again at the next look. End moves the cursor one place past
// the data.
//
// Tokens. Only tokens can be taken from a stream: a plain Substring cannot
// follow the buffer as it moves, so the Substring forms of Mark and Trap
// answer false. Mark records the cursor's stream position in the token's
// Position and sets its Offset to -1; the mark stays open, and keeps the
// buffer from dropping the marked character, until Trap, which gives the
// token its own copy of the text. The scanner remembers each open mark by the
// token's address and the marked position and never reads through that
// address, so a token may be destroyed with its mark open; its position then
// stays open for the rest of the scan.
//
// Backing out. Store copies the buffer and the cursor into a token; Load of
// that token puts the cursor, Line and Column back, and every byte read since
// reads again, in order: the scanner keeps the text from the earliest stored
// position for the rest of the scan, and Load joins the saved text with the
// bytes read after it. A token that this scanner did not store (a saved state
// given to a fresh scanner) is loaded as it is.
//
// Bounds. Nothing reads or copies outside the buffer: a look or a trap that
// reaches before the first byte kept, or beyond the bytes read, is refused,
// and so is a Next with a negative count that would go before the first
// byte kept.
//
// Stream positions count modulo 2^32, as a stream's own Position does.
//
// Columns: Skip tests for a line break and then calls Next, so every
// character passed adds 1 to Column, the line break included; the first
// character of a new line is at column 1.

#include "sorrel/structure/array.h"
#include "sorrel/system/scanner.h"
#include "sorrel/system/stream.h"

namespace Sorrel::System {

class StreamScanner : public Scanner {
public:
  // Reads from the reader, which is not owned and must outlive the scanner.
  explicit StreamScanner(Reader& reader) : Source(&reader) {}
  ~StreamScanner() override = default;

  // Null when the characters are not in the stream, or lie before the first
  // byte kept; the cursor stays where it is.
  const char* Load(int offset, int count) override;
  const char* Load(int count) override { return Load(0, count); }
  const char* Load() override { return Load(0, 1); }

  // False after End or at the end of the stream. A line break adds a line,
  // sets the column to 0 and is then passed with Next.
  bool Skip() override;
  // False at the end of the stream and as soon as one step fails; true
  // for a count of 0 or less elsewhere.
  bool Skip(int count) override;
  bool Next() override { return Next(1); }
  // True when the cursor lands on a character or exactly on the end of the
  // stream. When the stream ends sooner the cursor moves to its end and the
  // result is false; as a read that comes short is judged against the data
  // held before it, this is also the answer when a count above 1 lands
  // exactly on the new end. A negative count moves back within the buffer.
  // At the end every count answers false, 0 too, and nothing moves.
  bool Next(int count) override;
  // Moves the cursor one place past the data; nothing is read afterwards.
  bool End() override;

  // Clears the substring and answers false.
  bool Mark(Substring& substring) override;
  // Releases the token and opens its mark at the cursor; false at the end.
  bool Mark(Token& token) override;
  // False.
  bool Trap(Substring& substring, int offset) override;
  // The token, whose mark must be open (Offset -1), gets a copy of the text
  // from its marked character up to the character `offset` places after the
  // cursor, that one included, and its mark closes; Position and Offset
  // stay. False when that text's end lies beyond the bytes read or before
  // the marked character, or when the marked character is gone.
  bool Trap(Token& token, int offset) override;

  // Restores a state saved with Store (or given as such); false for a token
  // whose Offset lies outside its text, such as an open mark.
  bool Load(Token& token) override;
  // Saves the buffer and the cursor into the token.
  bool Store(Token& token) override;

  // The cursor's stream position.
  int Position() override;
  int Column() override { return Text.Column; }
  int Line() override { return Text.Line; }

private:
  // A token whose mark is open, by address only, and the stream position of
  // its marked character.
  struct OpenMark {
    const Token* Mark = nullptr;
    int Position = 0;
  };

  // True when the cursor is past the data.
  bool Ended() const;
  // Reads up to `amount` bytes onto the end of the buffer; answers how many
  // came.
  int Fill(int64_t amount);
  // The index in the buffer of a stream position (negative before it).
  int64_t IndexOf(int position) const;
  // Forgets the mark of the token, when it is open.
  void Close(const Token& token);
  // Drops the bytes before the first one still needed: the cursor's, an open
  // mark's (when `marks`), and the earliest stored one.
  void Drop(bool marks);

  Reader* Source;
  Structure::Array<OpenMark> Marks;
  // The earliest stream position saved by Store, when Storing.
  int Kept = 0;
  bool Storing = false;
  // The stream has given a byte / has come to its end.
  bool Started = false;
  bool Drained = false;
};

} // namespace Sorrel::System
