#pragma once

// HttpResponse: an HTTP response held as its own wire text
// (sorrel/network/http/http_message.h).
//
//   HttpResponse response(10, 1);   // "HTTP/1.0 404 Not Found", Server, Connection
//   response.ContentType->Assign("text/html");
//
//   HttpResponse received;
//   received.Append(bytes, count);  // the text as received
//   received.Parse();
//   received.Code                   // "200"; ContentLength, Header("X-Trace")...
//
// Line holds Version, Code and Phrase. The known headers print in the order
// Date, Pragma, Location, Server, Authenticate (the "WWW-Authenticate"
// field), Allow, Connection, Transfer-Encoding, Content-Encoding,
// Content-Length, Content-Type, Expires, Last-Modified; a parse anchors
// those fields on them and makes every other field a generic header.

#include "sorrel/network/http/http_message.h"

#include <cstdint>

namespace Sorrel::System {
class FileName;
}

namespace Sorrel::Network {

class HttpCookies;

class HttpResponse : public HttpMessage {
public:
  // 0 after construction, 2 once parsed: Construct adds its headers only
  // while it is 0.
  std::uint8_t State = 0;

  // The three fixed sub-paths of Line.
  System::Path* const Version = new System::Path(true);
  System::Path* const Code = new System::Path(true);
  System::Path* const Phrase = new System::Path(true);

  HttpHeader* const Date = Known("Date");
  HttpHeader* const Pragma = Known("Pragma");
  HttpHeader* const Location = Known("Location");
  HttpHeader* const Server = Known("Server");
  HttpHeader* const Authenticate = Known("Authenticate");
  HttpHeader* const Allow = Known("Allow");
  HttpHeader* const Connection = Known("Connection");
  HttpHeader* const TransferEncoding = Known("Transfer-Encoding");
  HttpHeader* const ContentEncoding = Known("Content-Encoding");
  HttpHeader* const ContentLength = Known("Content-Length");
  HttpHeader* const ContentType = Known("Content-Type");
  HttpHeader* const Expires = Known("Expires");
  HttpHeader* const LastModified = Known("Last-Modified");

  // Bytes, 0 for no limit: the size tolerance a client checks.
  int Minimum = 0;
  int Maximum = 0;
  // Milliseconds allowed for each receive while the response is read.
  int Timeout = 30000;

  // The empty structure.
  HttpResponse();
  // The empty structure, then Construct(status, version).
  HttpResponse(int status, int version);
  ~HttpResponse() override = default;

  // Prints "HttpResponse::Construct - Adding generic headers." on the
  // error stream, then Construct(0, 1).
  void Construct();
  // The status line of the entry of HttpStatus (an index outside the table
  // asserts and changes nothing), "HTTP/1.0" for version 1, else
  // "HTTP/1.1". While State is 0 it also gives "Server" the value "Sorrel
  // 3.14159" and adds the generic "Connection: close" when there is no
  // "Connection" value. The empty line follows the headers.
  void Construct(int status, int version);

  // Headers->Find(name).
  System::Path* Header(const System::Sequence& name) const { return Headers->Find(name); }
  System::Path* Header(const char* name) const { return Headers->Find(name); }

  // Parses the response's own text, after clearing every piece that is not
  // fixed; State becomes 2. An empty text is not parsed (false, State
  // unchanged). The answer is the parser's: a client may go on with the
  // pieces anchored so far.
  bool Parse();
  // The text (copied) replaces the response's text, then Parse().
  bool Parse(const char* data, int size);

  // Appends a new cookie to the list for each "Set-Cookie" header (a name
  // beginning so, without regard to case) with a value "name=value" and
  // attributes after ";": Comment, Domain, Max-Age, Path, Version and
  // Expires (into MaxAge) take their values, Secure (with a value or
  // without) sets "Secure", others are passed over; names without regard to
  // case. A value without a name or "=" makes no cookie, nor does a name or
  // value holding a control character (below 32, or 127), which a "Cookie"
  // header would carry into the next request.
  void Cookies(HttpCookies& cookies) const;

  // Sets "Content-Type" from the extension of the file name (the text after
  // its last "."), the first row whose text it contains, without regard to
  // case: "htm" text/html, "xml" application/xml, "jpg" or "jpeg"
  // image/jpeg, "gif" image/gif; nothing for any other.
  void ContentTypeOf(const System::FileName& file);
  // Sets "Content-Type" from the first bytes of a content, after leading
  // blanks, tabs, CR and LF: "<!", "<html", "<head" or "<body" (letters
  // without regard to case) text/html; "<?xml " (the same) application/xml;
  // "GIF8" image/gif; "#def" image/x-bitmap; "! XPM2" image/x-pixmap; FF D8
  // FF E0 image/jpeg; FF D8 FF EE image/jpg; "<?x" in UTF-16 after its
  // byte-order mark (FE FF big-endian, FF FE little-endian)
  // application/xml. Nothing for any other.
  void ContentTypeFrom(const System::Sequence& content);

private:
  // The status line's structure.
  void Initialise();
};

} // namespace Sorrel::Network
