/*
 * Builds a response from a status table entry or parses received text, in both cases keeping the
 * message as one text with pieces anchored on it. Parsing runs HttpMessageParser over the
 * response's own Data, and ResponseHandler points the start line, headers and body at what it is
 * handed. State links the two paths: Parse sets it to 2, and Construct then leaves out its default
 * headers. Cookies reads the generic headers that a parse or an insert left behind, and two rule
 * tables choose a Content-Type from a file extension or from the first bytes of the content.
 */
#include "sorrel/network/http/http_response.h"

#include "sorrel/network/http/http_cookies.h"
#include "sorrel/network/http/http_message_parser.h"
#include "sorrel/system/console.h"
#include "sorrel/system/file.h"
#include "sorrel/system/parser.h"
#include "sorrel/system/scanner.h"

#include <cstring>

namespace Sorrel::Network {

using System::Path;
using System::Scanner;
using System::Sequence;
using System::StringParser;
using System::Substring;
using System::Token;

namespace {

// Anchors the pieces on the response's own text; a request line ends the
// parse.
class ResponseHandler : public HttpMessageHandler {
public:
  // The scanner must read the response's own Data, as Parse arranges; tokens from another buffer
  // would leave the pieces pointing outside the message.
  ResponseHandler(HttpResponse& response, Scanner& source) : Response(response), Source(source) {}

  // With the scanner at its end, the field step finds nothing and the body step misses its empty
  // line, so a full parse of a request returns false.
  void HandleRequestLine(Token&, Token&, Token&) override { Source.End(); }

  void HandleStatusLine(Token& version, Token& code, Token& phrase) override {
    Response.Version->Path::Assign(version.Data, version.Size);
    Response.Code->Path::Assign(code.Data, code.Size);
    Response.Phrase->Path::Assign(phrase.Data, phrase.Size);
  }

  // Fields without a known header are inserted as generic ones, which is where Cookies looks for
  // "Set-Cookie".
  void HandleField(Token& name, Token& value) override {
    if (HttpHeader* header = Response.Headers->Known(name))
      header->Path::Assign(value.Data, value.Size);
    else
      Response.Headers->Insert(name, value);
  }

  void HandleBody(Token& body) override { Response.Body->Path::Assign(body.Data, body.Size); }

private:
  HttpResponse& Response;
  Scanner& Source;
};

// Whether the text, up to `at`, ends with the empty line.
bool EndsHeaders(const Path& message, const char* at) {
  // The length is compared first, so that a short message is not read in front of its start.
  return at - message.Data >= 4 && std::memcmp(at - 4, "\r\n\r\n", 4) == 0;
}

// A character that a "Cookie" header line must not carry.
bool HoldsControl(const Sequence& text) {
  for (int i = 0; i < text.Size; ++i) {
    // Unsigned, so that bytes above 127 pass whatever the signedness of char. A tab counts as a
    // control character.
    const auto byte = static_cast<unsigned char>(text.Data[i]);
    if (byte < 32 || byte == 127)
      return true;
  }
  return false;
}

// The text up to the next ";" or the end, after optional white space.
Substring AttributeValue(StringParser& parser) {
  parser.SkipWhitespace();
  return parser.ParseUntil(";", 1) ? Substring(parser.Marked) : Substring();
}

// Names are compared without regard to case, and an unknown name changes nothing.
void SetAttribute(HttpCookie& cookie, const Substring& name, const Substring& value) {
  const std::pair<const char*, Path*> parts[] = {
      {"Comment", cookie.Comment}, {"Domain", cookie.Domain},   {"Max-Age", cookie.MaxAge},
      {"Path", cookie.CookiePath}, {"Version", cookie.Version}, {"Expires", cookie.MaxAge},
  };
  // A flag rather than a value: the word itself is stored, whatever `value` holds.
  if (name.Is("Secure", true)) {
    *cookie.Secure = "Secure";
    return;
  }
  for (const auto& [attribute, part] : parts) {
    if (name.Is(attribute, true)) {
      *part = value;
      return;
    }
  }
}

// One "Set-Cookie" value read into a new cookie; null when it makes none.
HttpCookie* ReadCookie(const Sequence& text) {
  // For "id=7; Path=/; Secure" the name is "id" and the value "7"; the loop then steps over "; ",
  // stores "/" as the path, and takes "Secure" as a flag because no '=' follows it.
  StringParser parser(text);
  Substring name;
  if (parser.ParseUntil("=", 1))
    name = parser.Marked;
  name.Trim(" \t\r\n");
  if (name.IsEmpty() || !parser.Is('='))
    return nullptr;
  parser.Next();
  const Substring value = AttributeValue(parser);
  // Checked before the cookie is allocated, so the early returns have nothing to free. Attribute
  // values do not go through this check.
  if (HoldsControl(name) || HoldsControl(value))
    return nullptr;
  auto* cookie = new HttpCookie;
  *cookie->Name = name;
  *cookie->Value = value;
  while (!parser.Eof()) {
    // Steps over ';', blanks and whatever else cannot start an attribute name; every round moves
    // at least one character, so the loop ends.
    if (!parser.IsAlpha() && !parser.Is('-')) {
      parser.Next();
      continue;
    }
    Substring attribute;
    parser.Mark(attribute);
    while (parser.IsAlpha() || parser.Is('-'))
      parser.Next();
    parser.Trap(attribute, -1);
    parser.SkipWhitespace();
    if (parser.Is('=')) {
      parser.Next();
      SetAttribute(*cookie, attribute, AttributeValue(parser));
    } else if (attribute.Is("Secure", true)) {
      SetAttribute(*cookie, attribute, Substring());
    } else {
      // Passes the rest of an unknown attribute up to its ';', so that in "HttpOnly Secure" the
      // second word is not taken for an attribute of its own.
      parser.SkipUntil(";", 1);
    }
  }
  return cookie;
}

struct ContentRule {
  const char* Start;
  // Given explicitly because some starts contain zero bytes, where a string length would stop too
  // early. It must match the bytes in Start.
  int Size;
  bool Caseless;
  const char* Type;
};

// The first matching rule wins. No start here begins another, so their order is free; a new rule
// that extends an existing start has to come before it.
constexpr ContentRule CONTENT_RULES[] = {
    {"<!", 2, false, "text/html"},
    {"<html", 5, true, "text/html"},
    {"<head", 5, true, "text/html"},
    {"<body", 5, true, "text/html"},
    {"<?xml ", 6, true, "application/xml"},
    {"GIF8", 4, false, "image/gif"},
    {"#def", 4, false, "image/x-bitmap"},
    {"! XPM2", 6, false, "image/x-pixmap"},
    {"\xff\xd8\xff\xe0", 4, false, "image/jpeg"},
    {"\xff\xd8\xff\xee", 4, false, "image/jpg"},
    {"\xfe\xff\0<\0?\0x", 8, false, "application/xml"},
    {"\xff\xfe<\0?\0x\0", 8, false, "application/xml"},
};

constexpr std::pair<const char*, const char*> EXTENSION_RULES[] = {
    {"htm", "text/html"}, {"xml", "application/xml"}, {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
};

} // namespace

HttpResponse::HttpResponse() { Initialise(); }

HttpResponse::HttpResponse(int status, int version) {
  Initialise();
  Construct(status, version);
}

// The order of these calls is the order of the pieces in the status line. Construct relies on them
// being in place, since it inserts blanks as their siblings.
void HttpResponse::Initialise() {
  Line->Append(Version);
  Line->Append(Code);
  Line->Append(Phrase);
}

// Takes the first entry of the status table and HTTP/1.0.
void HttpResponse::Construct() {
  System::PrintError("HttpResponse::Construct - Adding generic headers.\n");
  Construct(0, 1);
}

// `status` is an index into HttpStatus, not the status code; the code and phrase come from the
// entry found there.
void HttpResponse::Construct(int status, int version) {
  SORREL_ASSERT(status >= 0 && status < HttpStatusCount);
  // Repeats the asserted range as a plain return, so an index outside the table leaves the
  // response unchanged wherever the assertion does not stop the program.
  if (status < 0 || status >= HttpStatusCount)
    return;
  const HttpStatusEntry& entry = HttpStatus[status];
  *Version = version == 1 ? "HTTP/1.0" : "HTTP/1.1";
  // Tested before the code is assigned: the blank goes in with the first code, and a later
  // Construct replaces the code without adding another. The phrase below does the same with its
  // blank and CR LF.
  if (Code->IsEmpty())
    Code->InsertSiblingRange(" ", 1, PLACE_BEFORE);
  *Code = entry.Code;
  if (Phrase->IsEmpty()) {
    Phrase->InsertSiblingRange(" ", 1, PLACE_BEFORE);
    *Phrase = entry.Phrase;
    Phrase->InsertSiblingRange(HttpHeader::Separator, 2, PLACE_AFTER);
  } else {
    *Phrase = entry.Phrase;
  }
  // Skipped after a parse, so a received response keeps the headers it came with.
  if (State == 0) {
    SORREL_ASSERT_TEXT(std::strlen(Data) == static_cast<size_t>(Size), "strlen(Data) == Size");
    Server->SetName("Server");
    Server->Assign("Sorrel 3.14159");
    SORREL_ASSERT_TEXT(std::strlen(Data) == static_cast<size_t>(Size), "strlen(Data) == Size");
    // Looked up first, so that a second Construct does not add another line.
    if (!Headers->Find("Connection"))
      Headers->Insert(Substring("Connection"), Substring("close"));
  }
  // A parsed response has its empty line already, as text of no piece.
  if (!EndsHeaders(*this, Body->IsActivated() ? Body->Data : Data + Size))
    Body->InsertSibling(new Path(HttpHeader::Separator), PLACE_BEFORE);
}

bool HttpResponse::Parse() {
  // Drops the earlier pieces but keeps the text, which is about to be scanned.
  Clear(false);
  if (IsEmpty())
    return false;
  System::StringScanner scanner(Data, Size);
  ResponseHandler handler(*this, scanner);
  HttpMessageParser parser(scanner, this, &handler);
  const bool parsed = parser.Parse(HttpMessageParser::PARSE_ALL);
  // Set even when the parse failed, but not for an empty text, which returns earlier.
  State = 2;
  return parsed;
}

void HttpResponse::Cookies(HttpCookies& cookies) const {
  for (Path* name = Headers->NextGeneric(nullptr); name; name = Headers->NextGeneric(name)) {
    // A prefix test, so "Set-Cookie2" is read as well. Values that make no cookie are passed over,
    // and the others are appended in header order.
    const Path* value = name->StartsWith("Set-Cookie", true) ? Headers->ValueOf(name) : nullptr;
    if (HttpCookie* cookie = value ? ReadCookie(*value) : nullptr)
      cookies.Append(cookie);
  }
}

void HttpResponse::ContentTypeOf(const System::FileName& file) {
  const Substring extension = file.Extension();
  for (const auto& [part, type] : EXTENSION_RULES) {
    // A containment test: "htm" also covers "html" and "xhtml". Without a match the Content-Type
    // stays as it was.
    if (extension.Contains(part, true)) {
      ContentType->Assign(type);
      return;
    }
  }
}

void HttpResponse::ContentTypeFrom(const Sequence& content) {
  Substring start(content);
  // Trims the local view, not the content, so that "\n <HTML>" is recognised by the "<html" rule.
  start.TrimLeft(" \t\r\n", 4);
  for (const ContentRule& rule : CONTENT_RULES) {
    if (start.StartsWith(rule.Start, rule.Size, rule.Caseless)) {
      ContentType->Assign(rule.Type);
      return;
    }
  }
}

bool HttpResponse::Parse(const char* data, int size) {
  // The text is replaced first because Parse() scans the response's own Data and anchors the
  // pieces there.
  Path::operator=(Substring(data, size));
  return Parse();
}

} // namespace Sorrel::Network
