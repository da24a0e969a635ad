#pragma once

// StreamParser: a Parser (sorrel/system/parser.h) over its own StreamScanner
// (sorrel/system/stream_scanner.h), for grammars that read a Reader.
//
//   StreamParser parser(reader);
//   if (parser.ParseIdentifier())
//     String name(parser.Marked);      // Marked owns its copy of the text
//
// The operations are those of every Parser, with the same results and the
// same marked text as a StringParser over the same bytes, at the end of the
// stream too. What differs comes from the scanner: the text is read on
// demand, Marked receives a copy when its trap closes, and Column counts a
// line break as a character of its line.

#include "sorrel/system/parser.h"
#include "sorrel/system/stream_scanner.h"

namespace Sorrel::System {

class StreamParser : public Parser {
public:
  // Stands before the stream's first byte, at line 0 and column 0. The
  // reader is not owned and must outlive the parser.
  explicit StreamParser(Reader& reader) : Parser(Cursor), Cursor(reader) {}

  // Declared after the Parser part, so it goes first and never outlives the
  // mark it holds open.
  StreamScanner Cursor;
};

} // namespace Sorrel::System
