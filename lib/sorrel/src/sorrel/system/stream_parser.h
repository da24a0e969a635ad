#pragma once

// StreamParser: a Parser (sorrel/system/parser.h) over its own StreamScanner
// (sorrel/system/stream_scanner.h), for grammars that read a Reader.
//
//   StreamParser parser(reader);
//   if (parser.ParseIdentifier())
//     String name(parser.Marked);      // Marked owns its copy of the text
//
// The operations are those of every Parser. What differs comes from the
// scanner: the text is read on demand, Marked receives a copy when its trap
// closes, and a look-ahead beyond the end of the stream moves the cursor to
// the end.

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
