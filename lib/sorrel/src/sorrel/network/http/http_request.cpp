#include "sorrel/network/http/http_request.h"

#include "sorrel/network/http/http_cookies.h"
#include "sorrel/network/http/http_message_parser.h"
#include "sorrel/network/http/socket_stream.h"
#include "sorrel/network/url.h"
#include "sorrel/system/scanner.h"
#include "sorrel/system/stream_scanner.h"

#include <algorithm>
#include <cstdio>

namespace Sorrel::Network {

using System::Path;
using System::Scanner;
using System::Sequence;
using System::String;
using System::Substring;
using System::Token;

namespace {

constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-GB; rv:1.7.12) Gecko/20050919 Firefox/1.0.7";

// Fields anchored on their known headers; the others but the dropped ones
// become generic headers.
constexpr const char* DROPPED[] = {"Date", "Server"};

// A request target that cannot break the request line: blanks, control
// characters and bytes above 127 percent-encoded.
String Encoded(const Sequence& target) {
  String encoded;
  for (int i = 0; i < target.Size; ++i) {
    const auto byte = static_cast<unsigned char>(target.Data[i]);
    if (byte <= 32 || byte >= 127) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      encoded.Append(escape, 3);
    } else {
      encoded.Append(static_cast<char>(byte));
    }
  }
  return encoded;
}

// Anchors the pieces on the request's own text. Tokens of a scanner that
// reads elsewhere (a stream, `copying`) are first appended to that text, and
// the pieces anchored on the copies.
class RequestHandler : public HttpMessageHandler {
public:
  RequestHandler(HttpRequest& request, Scanner& source, bool copying)
      : Request(request), Source(source), Copying(copying) {}

  void HandleStatusLine(Token&, Token&, Token&) override { Source.End(); }

  void HandleRequestLine(Token& method, Token& uri, Token& version) override {
    Substring parts[3] = {method, uri, version};
    if (Copying)
      Place("", parts, 3, " ", HttpHeader::Separator);
    Request.Method->Path::Assign(parts[0].Data, parts[0].Size);
    Request.Uri->Path::Assign(parts[1].Data, parts[1].Size);
    Request.Version->Path::Assign(parts[2].Data, parts[2].Size);
  }

  void HandleField(Token& name, Token& value) override {
    Substring parts[2] = {name, value};
    if (Copying)
      Place("", parts, 2, ": ", HttpHeader::Separator);
    for (const char* dropped : DROPPED) {
      if (parts[0].Is(dropped, true))
        return;
    }
    HttpHeader* header = Request.Headers->Known(parts[0]);
    const bool anchored = header && header != Request.Host && header != Request.From &&
                          header != Request.Referer;
    if (anchored)
      header->Path::Assign(parts[1].Data, parts[1].Size);
    else
      Request.Headers->Insert(parts[0], parts[1]);
  }

  void HandleBody(Token& body) override {
    Substring part(body);
    if (Copying) {
      // A stream's body token stays open (its end is not read yet): the
      // bytes read past its mark are still in the scanner's buffer.
      const int at = static_cast<int>(static_cast<unsigned>(body.Position) -
                                      static_cast<unsigned>(Source.Text.Position));
      if (body.Offset == -1 && at >= 0 && at <= Source.Text.Size)
        part.Assign(Source.Text.Data + at, Source.Text.Size - at);
      Place(HttpHeader::Separator, &part, 1, "", "");
    }
    Request.Body->Path::Assign(part.Data, part.Size);
  }

private:
  HttpRequest& Request;
  Scanner& Source;
  const bool Copying;

  // Appends the lead, the parts with the gap between them and the end, and
  // points each part at its copy.
  void Place(const char* lead, Substring* parts, int count, const char* gap, const char* end) {
    int offsets[3];
    Request.Append(lead);
    for (int i = 0; i < count; ++i) {
      if (i > 0)
        Request.Append(gap);
      offsets[i] = Request.Size;
      Request.Append(parts[i]);
    }
    Request.Append(end);
    for (int i = 0; i < count; ++i)
      parts[i].Assign(Request.Data + offsets[i], parts[i].Size);
  }
};

// Removes a generic header line, text and pieces, given its name piece. Its
// other two pieces are the next ones that are no known header: the value
// and CR LF when it was built, the value and an empty piece when it was
// parsed (": " and CR LF are then text of no piece).
void RemoveLine(HttpHeaders& headers, Path* name) {
  Path* pieces[2] = {};
  int found = 0;
  for (Path* piece = name->Next(); piece && found < 2; piece = piece->Next()) {
    if (!piece->Keep)
      pieces[found++] = piece;
  }
  char* end = name->Data + name->Size;
  bool separated = false;
  for (Path* piece : pieces) {
    if (piece && piece->IsActivated()) {
      end = piece->Data + piece->Size;
      separated = piece->Is(HttpHeader::Separator);
    }
    if (piece)
      headers.Remove(piece);
  }
  const Path* root = headers.Root();
  if (!separated && root->Data + root->Size - end >= 2 && end[0] == '\r' && end[1] == '\n')
    end += 2;
  name->Path::Assign(name->Data, static_cast<int>(end - name->Data));
  name->Erase();
  headers.Remove(name);
}

// Passes on at most a given number of bytes of another reader.
class BoundedReader : public System::Reader {
public:
  BoundedReader(Reader& source, int limit) : Source(source), Left(limit) {}

  bool IsReadable() override { return Left > 0 && Source.IsReadable(); }

  using Reader::Read;
  int Read(char* data, int size) override {
    const int read = Source.Read(data, std::min(size, Left));
    Left -= std::max(read, 0);
    return read;
  }

  // Whether every byte allowed was read.
  bool IsExhausted() const { return Left <= 0; }

private:
  Reader& Source;
  int Left;
};

} // namespace

HttpRequest::HttpRequest() { Initialise(); }

HttpRequest::HttpRequest(const Url& url, int options) {
  Initialise();
  Construct(url, options);
}

void HttpRequest::Initialise() {
  Line->Append(Method);
  Line->Append(Uri);
  Line->Append(Version);
}

bool HttpRequest::Construct(const Url& url, int options) {
  Clear(true);
  if ((options & (HTTP_METHOD_GET | HTTP_METHOD_POST | HTTP_METHOD_HEAD)) == 0 ||
      (options & HTTP_METHOD_GET))
    *Method = "GET";
  else
    *Method = (options & HTTP_METHOD_POST) ? "POST" : "HEAD";
  Uri->InsertSiblingRange(" ", 1, PLACE_BEFORE);
  Target(url, options & HTTP_ABSOLUTE_URI);
  Version->InsertSiblingRange(" ", 1, PLACE_BEFORE);
  *Version = (options & HTTP_VERSION_1_1) ? "HTTP/1.1" : "HTTP/1.0";
  HostOf(url);
  UserAgent->Assign(USER_AGENT);
  Accept->Assign("*/*");
  if (options & HTTP_CONNECTION_KEEP_ALIVE)
    Connection->Assign("Keep-Alive");
  else if (options & HTTP_CONNECTION_CLOSE)
    Connection->Assign("close");
  Line->Append(HttpHeader::Separator);
  Headers->Append(HttpHeader::Separator);
  return true;
}

void HttpRequest::Redirect(const Url& url) {
  Target(url, false);
  HostOf(url);
}

void HttpRequest::Target(const Url& url, bool absolute) {
  const Path* path = url.Pathname;
  String target;
  if (absolute) {
    target = url;
  } else if (path->IsActivated()) {
    if (!path->StartsWith('/'))
      target.Append('/');
    target.Append(path->Data, static_cast<int>(url.Data + url.Size - path->Data));
  } else {
    target = "/";
  }
  *Uri = Encoded(target);
}

void HttpRequest::HostOf(const Url& url) {
  String host(*url.Hostname);
  if (!url.Port->IsEmpty())
    host << ':' << *url.Port;
  Host->Assign(host);
}

void HttpRequest::Cookies(HttpCookies& cookies) {
  for (Path* name = Headers->NextGeneric(nullptr); name;) {
    Path* next = Headers->NextGeneric(name);
    if (name->StartsWith("Cookie", true))
      RemoveLine(*Headers, name);
    name = next;
  }
  String text;
  for (auto cookie = cookies.Forward(); cookie; cookie.Next())
    text << *cookie.Reference()->Name << '=' << *cookie.Reference()->Value << ';';
  if (!text.IsEmpty())
    Headers->Insert(48, text);
}

bool HttpRequest::Parse() {
  Clear(false);
  if (IsEmpty())
    return false;
  System::StringScanner scanner(Data, Size);
  RequestHandler handler(*this, scanner, false);
  HttpMessageParser parser(scanner, this, &handler);
  return parser.Parse(HttpMessageParser::PARSE_ALL);
}

bool HttpRequest::Parse(Socket& socket, int options) {
  Clear(true);
  SocketStream stream(socket);
  BoundedReader reader(stream, LargestRequest);
  System::StreamScanner scanner(reader);
  RequestHandler handler(*this, scanner, true);
  HttpMessageParser parser(scanner, this, &handler);
  const bool parsed = parser.Parse(static_cast<std::uint8_t>(options));
  // The parser takes the body as what remains of the text, which a stream
  // gives only once it ends: the peer closes, or a read times out.
  if (parsed && (options & HttpMessageParser::PARSE_BODY)) {
    const int start = Body->IsActivated() ? static_cast<int>(Body->Data - Data) : Size;
    char block[4096];
    int read;
    do {
      read = reader.Read(block, static_cast<int>(sizeof block));
      if (read > 0)
        Append(block, read);
    } while (read == static_cast<int>(sizeof block));
    Body->Path::Assign(Data + start, Size - start);
  }
  return parsed && !reader.IsExhausted();
}

bool HttpRequest::Parse(const char* data, int size) {
  Path::operator=(Substring(data, size));
  return Parse();
}

} // namespace Sorrel::Network
