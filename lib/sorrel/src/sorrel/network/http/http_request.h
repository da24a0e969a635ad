#pragma once

// HttpRequest: an HTTP request held as its own wire text
// (sorrel/network/http/http_message.h).
//
//   HttpRequest request(Url("http://localhost:5000/app.json"),
//                       HTTP_METHOD_GET | HTTP_VERSION_1_0);
//   // "GET /app.json HTTP/1.0\r\nHost: localhost:5000\r\nUser-Agent: ...\r\n"
//   // "Accept: */*\r\n\r\n"
//
// Line holds Method, Uri and Version. The known headers print in the order
// Host, From, User-Agent, Accept, Accept-Encoding, Content-Type,
// Content-Length, Connection, Referer.
//
// A parse (of the request's own text, or of a socket's bytes) anchors
// Method, Uri and Version; the fields Accept, Accept-Encoding, Connection,
// Content-Type, Content-Length and User-Agent anchor their known headers
// (names compared without regard to case), Date and Server are dropped, and
// every other field, Host, From and Referer included, becomes a generic
// header. A parse failure leaves what was anchored so far.

#include "sorrel/network/http/http_message.h"

namespace Sorrel::Network {

class Url;
class Socket;
class HttpCookies;

class HttpRequest : public HttpMessage {
public:
  // The three fixed sub-paths of Line.
  System::Path* const Method = new System::Path(true);
  System::Path* const Uri = new System::Path(true);
  System::Path* const Version = new System::Path(true);

  HttpHeader* const Host = Known("Host");
  HttpHeader* const From = Known("From");
  HttpHeader* const UserAgent = Known("User-Agent");
  HttpHeader* const Accept = Known("Accept");
  HttpHeader* const AcceptEncoding = Known("Accept-Encoding");
  HttpHeader* const ContentType = Known("Content-Type");
  HttpHeader* const ContentLength = Known("Content-Length");
  HttpHeader* const Connection = Known("Connection");
  HttpHeader* const Referer = Known("Referer");

  // Milliseconds allowed to send the request.
  int Timeout = 30000;

  // The bytes that Parse(Socket&, ...) reads at most: a request that reaches
  // them fails.
  static constexpr int LargestRequest = 64 * 1024;

  // The empty structure.
  HttpRequest();
  // The empty structure, then Construct.
  HttpRequest(const Url& url, int options);
  ~HttpRequest() override = default;

  // Builds the request anew (every earlier text and piece goes): the method
  // and version of the options (HttpOptions), the target, "Host" (the URL's
  // host, with ":" and the port when it has one), the fixed "User-Agent",
  // "Accept" with "*/*", "Connection" as the options say, and the empty
  // line. The target is the URL's text from the start of its path (a "/" in
  // front when it has none; "/" for a URL without a path), or with
  // HTTP_ABSOLUTE_URI its whole text; every blank, control character and
  // byte above 127 in it is percent-encoded ("%20"). True.
  bool Construct(const Url& url, int options);

  // Points the request at another URL: the target (built as Construct builds
  // it without HTTP_ABSOLUTE_URI) and "Host".
  void Redirect(const Url& url);

  // Parses the request's own text, after clearing every piece that is not
  // fixed. False for an empty text, a text that is not a request, or a
  // parse failure.
  bool Parse();
  // The text (copied) replaces the request's text, then Parse().
  bool Parse(const char* data, int size);
  // Parses a request straight from the socket with the parser's options
  // (HttpMessageParser::PARSE_...): the bytes read become the request's
  // text. Each read waits for the bytes the parser lacks, up to 30000 ms; a
  // body (PARSE_BODY) is read until the peer closes or a read times out.
  // False when the parse fails or LargestRequest bytes were read.
  bool Parse(Socket& socket, int options);

  // Replaces every header line whose name begins with "Cookie" (without
  // regard to case) by one "Cookie" header built from the list:
  // "name=value;" for each cookie in order, no blanks. An empty list leaves
  // no "Cookie" line.
  void Cookies(HttpCookies& cookies);

private:
  // The start line's structure.
  void Initialise();
  // The target of a URL, percent-encoded, into the Uri.
  void Target(const Url& url, bool absolute);
  // "Host" from the URL.
  void HostOf(const Url& url);
};

} // namespace Sorrel::Network
