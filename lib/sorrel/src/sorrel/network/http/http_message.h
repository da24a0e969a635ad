#pragma once

// HttpMessage: an HTTP message held as its own wire text, the common base of
// HttpRequest and HttpResponse (sorrel/network/http/http_request.h,
// http_response.h).
//
// The message is one Path (sorrel/system/path.h): the start line, every header
// and the body are sub-paths of its one text, so building a message edits
// ranges of that text, printing it prints the text (exactly what goes on the
// wire), and parsing a received text anchors sub-paths on it without copying.
//
//   HttpRequest request(Url("http://localhost:5000/app.json"),
//                       HTTP_METHOD_GET | HTTP_VERSION_1_0);
//   request.ContentType->Assign("text/plain");   // a known header
//   request.Headers->Insert(Substring("X-Trace"), Substring("1"));   // generic
//   socket.SendAll(request.Data, request.Size, request.Timeout);
//
// The tree. The message's sub-paths are Line (the start line, with three
// fixed sub-paths of its own), Headers and Body, in this order. Each kind of
// message makes its known headers (HttpHeader objects) in a fixed order
// under Headers, so their lines always print in that order whatever order
// the values were given in; headers added by name later (generic headers)
// come after them. In the text, a header with a value is a name piece ("Host:
// "), the value piece and a separator piece (CR LF), all children of
// Headers; a known header's value piece is its HttpHeader, and a known header
// without a value has no text at all. A parse anchors a known header's value
// only (the name stays text of no piece), and a generic header as a name
// piece without ": ", the value piece and an empty piece.
//
// The fixed sub-paths and the known headers have Keep: Clear deactivates
// them and deletes every other piece (name pieces, separators, generic
// headers), so parsing again starts from the bare structure.
//
// Nothing a peer sends can split a built message: a name or value copied into
// a header that holds CR, LF or NUL is refused with the error line
// "<Class>::<Operation> - Refused a name or value holding CR, LF or NUL.\n"
// and nothing changes.
//
// A message and its tree are used by one thread at a time.

#include "sorrel/system/path.h"

namespace Sorrel::Network {

// The option bits of HttpRequest::Construct.
enum HttpOptions : int {
  // "HTTP/1.0", also without either version bit.
  HTTP_VERSION_1_0 = 1,
  HTTP_VERSION_1_1 = 2,
  // The request target is the whole URL text.
  HTTP_ABSOLUTE_URI = 4,
  // "GET", also without any method bit; then "POST", then "HEAD".
  HTTP_METHOD_GET = 8,
  HTTP_METHOD_POST = 16,
  HTTP_METHOD_HEAD = 32,
  // "Connection: close"; "Connection: Keep-Alive" wins when both are set.
  HTTP_CONNECTION_CLOSE = 64,
  HTTP_CONNECTION_KEEP_ALIVE = 128,
};

// One entry of the status table.
struct HttpStatusEntry {
  const char* Code;
  const char* Phrase;
};

// The status table, referred to by index: 0 "200" "OK", 1 "201" "Created",
// 2 "202" "Accepted", 3 "204" "No Content", 4 "301" "Moved Permanently", 5
// "302" "Moved Temporarily", 6 "304" "Not Modified", 7 "400" "Bad Request",
// 8 "401" "Unauthorized", 9 "403" "Forbidden", 10 "404" "Not Found", 11
// "500" "Internal Server Error", 12 "501" "Not Implemented", 13 "502" "Bad
// Gateway", 14 "503" "Service Unavailable"; entry 15, with an empty code and
// no phrase, ends it.
extern const HttpStatusEntry HttpStatus[16];
constexpr int HttpStatusCount = 15;

// The header names that HttpHeaders::Insert takes by index, 0 "Accept" to 48
// "Cookie" (46 "Www-Authenticate", 47 "Set-Cookie").
extern const char* const HttpHeaderName[49];
constexpr int HttpHeaderNameCount = 49;

// One header: its own text is the value, Name its printed name.
class HttpHeader : public System::Path {
public:
  // The separator that ends a header line, CR LF.
  static const char* const Separator;

  // The name as printed: capitalised, ending in ": " ("Host: ").
  System::String Name;

  // An empty header (no text) with a Keep, named through SetName.
  explicit HttpHeader(const char* name);
  ~HttpHeader() override = default;

  // Gives the header a new name: capitalised (String::Capitalise), with ": "
  // appended when it holds no ":". A name equal to the old one without regard
  // to case changes nothing. When the name piece stands in front of the
  // header (the previous piece's text is Name), its text is replaced too; the
  // piece after the header must then be the separator, else the assertion
  // "this->Next && this->Next->Is(HttpHeader::Separator)" is printed and
  // nothing changes. A name holding CR, LF or NUL is refused.
  void SetName(const System::Sequence& name);
  void SetName(const char* name);

  // Copies the value into the header's text, with its name piece in front
  // (inserted when the previous piece is not it) and the separator after it
  // (inserted when missing). Nothing for a header outside a message; a value
  // holding CR, LF or NUL is refused.
  using Path::Assign;
  void Assign(const System::Sequence& value);
  void Assign(const char* value);
};

// The Headers sub-path of a message: its pieces are the header lines.
class HttpHeaders : public System::Path {
public:
  HttpHeaders() : Path(true) {}
  ~HttpHeaders() override = default;

  using Path::Insert;
  // Adds a generic header after the last piece, before any text of Headers
  // that belongs to no piece (the empty line of a built message). When both
  // the name and the value lie in the message's own text (a parse in place),
  // three pieces are anchored: the name, the value and an empty one.
  // Otherwise the name is copied and capitalised, ": " appended when it holds
  // no ":", and the pieces are the name, the value and CR LF; on a parsed
  // message the line goes after the CR LF that ends the last line. A name or
  // value holding CR, LF or NUL is refused.
  void Insert(const System::Sequence& name, const System::Sequence& value);
  // The same with the name of an entry of HttpHeaderName; an index outside
  // the table asserts and adds nothing.
  void Insert(int index, const System::Sequence& value);

  // The value of the header of that whole name, without regard to case, or
  // null: a known header that holds a value answers itself, found by the
  // field name a parse gives it ("WWW-Authenticate" for the "Authenticate: "
  // header); otherwise the value piece of the first generic header whose name
  // piece, without a trailing ": ", equals the name. A name that only
  // contains another never matches.
  System::Path* Find(const System::Sequence& name) const;
  System::Path* Find(const char* name) const;

  // Walks the generic headers in text order: answers the name piece of the
  // first one after the generic header whose name piece `piece` is (from the
  // start for null), or null at the end. Its value is the next active piece
  // that is no known header, unless that is a separator (an empty value).
  System::Path* NextGeneric(System::Path* piece) const;
  // The value piece of a generic header, given its name piece; null when
  // its value is empty.
  System::Path* ValueOf(System::Path* piece) const;
  // The known header of that field name, or null.
  HttpHeader* Known(const System::Sequence& name) const;

private:
  // Appends a generic header's three pieces, the name and value anchored
  // on the ranges (a range of size 0 leaves its piece inactive), the third
  // one empty.
  void Anchor(const char* name, int nameSize, const char* value, int valueSize);
};

class HttpMessage : public System::Path {
public:
  // The start line, the headers and the body, made once with Keep.
  System::Path* const Line = new System::Path(true);
  HttpHeaders* const Headers = new HttpHeaders;
  System::Path* const Body = new System::Path(true);

  // The empty structure, with 4096 bytes reserved for the text.
  HttpMessage();
  HttpMessage(const HttpMessage&) = delete;
  HttpMessage& operator=(const HttpMessage&) = delete;
  ~HttpMessage() override = default;

protected:
  // Makes a known header of this message's kind, in order.
  HttpHeader* Known(const char* name);
};

} // namespace Sorrel::Network
