#pragma once

// HttpMessageParser reads the text of one HTTP/1.0 or HTTP/1.1 message, a
// request or a response, and hands its pieces to an HttpMessageHandler: the
// start line as three tokens, each header field as a name and a value, and
// the body. It builds nothing itself.
//
//   StringScanner scanner(text);
//   HttpMessageParser parser(scanner, message, handler);
//   if (!parser.Parse(HttpMessageParser::PARSE_ALL)) ...
//
// Every token handed over is a view of the scanned text (a copy when the
// scanner reads a stream), valid during the call; a handler that keeps one
// anchors or copies it.
//
// The grammar:
//  - request line: the text must begin, in this case, with "GET", "HEAD",
//    "POST", "PUT", "DELETE", "TRACE", "CONNECT" or "OPTIONS" (a prefix
//    test: "GETX" passes); the method is the run of letters, then white
//    space, the uri (non-white characters), white space, the version
//    (non-white characters) and CR LF;
//  - status line: "HTTP", the version (non-white characters), white space
//    and a digit, the code (non-white characters), white space, the phrase
//    (up to CR LF, blanks included) and CR LF. The white space of both start
//    lines is tab, space, CR and LF;
//  - fields, up to the empty line: a name of token characters, blanks and
//    tabs, ':', blanks and tabs, the value up to CR LF (trailing blanks kept,
//    continuation lines not joined) and CR LF. A line without a name or
//    without a value is reported as a warning and dropped; the parse goes
//    on;
//  - body: the empty line, then everything to the end of the text, as it
//    stands (a chunked body keeps its framing).
// A text that is neither a request nor a response fails without a report;
// every other failure reports through the handler. Nothing handed over is
// taken back when a later step fails.
//
// Character classes test bytes above 127 explicitly, whatever the
// signedness of char: they are control characters.

#include "sorrel/system/parser.h"
#include "sorrel/system/reporter.h"
#include "sorrel/system/token.h"

#include <cstdint>

namespace Sorrel::Network {

class HttpMessage;

// Receives the pieces of a parse. The Reporter part receives its messages
// ("<origin> - <text>, line %d column %d", errors and warnings).
class HttpMessageHandler : public System::Reporter {
public:
  // The status line of a response.
  virtual void HandleStatusLine(System::Token& version, System::Token& code,
                                System::Token& phrase) = 0;
  // The request line of a request.
  virtual void HandleRequestLine(System::Token& method, System::Token& uri,
                                 System::Token& version) = 0;
  // One header field.
  virtual void HandleField(System::Token& name, System::Token& value) = 0;
  // The body; an empty one is an empty token.
  virtual void HandleBody(System::Token& body) = 0;
};

class HttpMessageParser : public System::Parser {
public:
  static constexpr std::uint8_t PARSE_LINE = 1;
  static constexpr std::uint8_t PARSE_FIELDS = 2;
  static constexpr std::uint8_t PARSE_BODY = 4;
  static constexpr std::uint8_t PARSE_ALL = PARSE_LINE | PARSE_FIELDS | PARSE_BODY;

  // The message being filled: opaque here, only required. Not owned.
  HttpMessage* Message;
  // Not owned; becomes the parser's Messages when a parse starts.
  HttpMessageHandler* Handler;
  // What the last Parse was asked for.
  std::uint8_t Options = 0;

  // The scanner, message and handler are not owned and must outlive the
  // parser.
  HttpMessageParser(System::Scanner& scanner, HttpMessage* message, HttpMessageHandler* handler)
      : Parser(scanner), Message(message), Handler(handler) {}

  // The parts the options name, in order: the start line (a request, else a
  // response), the fields, the body. An option counts as set when the byte
  // shares a bit with it. False without a message or a handler, at the end
  // of the text, or when a part fails.
  bool Parse(std::uint8_t options);

  // The steps below report to and fill Handler, which must be set when they
  // are called on their own.

  // One start line and its CR LF. False without a report (and, for a
  // request, without moving) when the text does not begin as one.
  bool ParseRequest();
  bool ParseResponse();
  // The fields up to, not over, the CR LF of the empty line or the end.
  bool ParseFields();
  // One field line, dropped when it has no name or no value (true); false
  // when the text ends before its CR LF.
  bool ParseField();
  // The empty line (false without a report when it is missing) and the
  // rest of the text.
  bool ParseBody();

  // The character at the cursor is a token character: neither control nor
  // separator.
  bool IsToken();
  // White space or one of ( ) " < > @ , ; : \ / [ ] ? = { }.
  bool IsSeparator();
  // Below 32, 127, or above 127.
  bool IsControl();
  // The field name, its trailing blanks and its ':' are passed; Marked
  // holds the name. False, where it stopped, when any of them is missing.
  bool ParseFieldName();
  // Marked holds the text up to CR LF or the end. False at CR LF (an empty
  // value) or at the end.
  bool ParseFieldValue();

  // The framing of one chunk of a chunked body: its size line, its data and
  // their CR LF. The last chunk, of size 0, has no data: the trailer
  // fields follow (handed to the handler) and the empty line ending them.
  // `size` receives the chunk's size. False, with a report, where the
  // framing is broken.
  bool ParseChunk(std::int64_t& size);
  // A size line: hexadecimal digits, optionally ';' and extension text, CR
  // LF. A size that does not fit in 63 bits, an empty one, or one written
  // with a leading "0" directly before the CR LF, is invalid.
  bool ParseChunkSize(std::int64_t& size);

private:
  // Passes CR LF, counting the line; false where it is not at the cursor.
  bool SkipCrLf();
  // Marks into the token the run of characters for which the test holds.
  template <typename Test> void MarkRun(System::Token& token, Test test);
  // Reports a field line without name or value and passes it: true when a
  // CR LF ended it, false at the end of the text.
  bool DropField(const char* text);
  // Reports the error with the cursor's line and column; false.
  bool Error(const char* origin, const char* text);
};

} // namespace Sorrel::Network
