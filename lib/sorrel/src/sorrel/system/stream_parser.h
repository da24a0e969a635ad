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
// stream too, but for these, which come from the scanner's cursor
// (sorrel/system/stream_scanner.h):
//  - Next with a count above 1 that passes the end moves the cursor to the
//    end and answers false, where a StringParser stays where it was; one
//    that lands exactly on the end, where a StringParser answers true,
//    answers false there too, unless the scanner is fresh or has read the
//    end already;
//  - at the end, Next with a count of 0 answers false, a StringParser true;
//  - short of the end, Next with a negative count moves back within the
//    bytes the scanner still holds, where a StringParser answers false and
//    stays;
//  - the Substring forms of Mark and Trap answer false: only tokens can be
//    taken from a stream.
// Besides, the text is read on demand, Marked receives a copy when its
// trap closes, and Column counts a line break as a character of its line.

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
