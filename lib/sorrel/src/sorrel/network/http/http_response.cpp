#include "sorrel/network/http/http_response.h"

#include "sorrel/network/http/http_message_parser.h"
#include "sorrel/system/console.h"
#include "sorrel/system/scanner.h"

#include <cstring>

namespace Sorrel::Network {

using System::Path;
using System::Scanner;
using System::Substring;
using System::Token;

namespace {

// Anchors the pieces on the response's own text; a request line ends the
// parse.
class ResponseHandler : public HttpMessageHandler {
public:
  ResponseHandler(HttpResponse& response, Scanner& source) : Response(response), Source(source) {}

  void HandleRequestLine(Token&, Token&, Token&) override { Source.End(); }

  void HandleStatusLine(Token& version, Token& code, Token& phrase) override {
    Response.Version->Path::Assign(version.Data, version.Size);
    Response.Code->Path::Assign(code.Data, code.Size);
    Response.Phrase->Path::Assign(phrase.Data, phrase.Size);
  }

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
  return at - message.Data >= 4 && std::memcmp(at - 4, "\r\n\r\n", 4) == 0;
}

} // namespace

HttpResponse::HttpResponse() { Initialise(); }

HttpResponse::HttpResponse(int status, int version) {
  Initialise();
  Construct(status, version);
}

void HttpResponse::Initialise() {
  Line->Append(Version);
  Line->Append(Code);
  Line->Append(Phrase);
}

void HttpResponse::Construct() {
  System::PrintError("HttpResponse::Construct - Adding generic headers.\n");
  Construct(0, 1);
}

void HttpResponse::Construct(int status, int version) {
  SORREL_ASSERT(status >= 0 && status < HttpStatusCount);
  if (status < 0 || status >= HttpStatusCount)
    return;
  const HttpStatusEntry& entry = HttpStatus[status];
  *Version = version == 1 ? "HTTP/1.0" : "HTTP/1.1";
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
  if (State == 0) {
    SORREL_ASSERT_TEXT(std::strlen(Data) == static_cast<size_t>(Size), "strlen(Data) == Size");
    Server->SetName("Server");
    Server->Assign("Sorrel 3.14159");
    SORREL_ASSERT_TEXT(std::strlen(Data) == static_cast<size_t>(Size), "strlen(Data) == Size");
    if (!Headers->Find("Connection"))
      Headers->Insert(Substring("Connection"), Substring("close"));
  }
  // A parsed response has its empty line already, as text of no piece.
  if (!EndsHeaders(*this, Body->IsActivated() ? Body->Data : Data + Size))
    Body->InsertSibling(new Path(HttpHeader::Separator), PLACE_BEFORE);
}

bool HttpResponse::Parse() {
  Clear(false);
  if (IsEmpty())
    return false;
  System::StringScanner scanner(Data, Size);
  ResponseHandler handler(*this, scanner);
  HttpMessageParser parser(scanner, this, &handler);
  const bool parsed = parser.Parse(HttpMessageParser::PARSE_ALL);
  State = 2;
  return parsed;
}

bool HttpResponse::Parse(const char* data, int size) {
  Path::operator=(Substring(data, size));
  return Parse();
}

} // namespace Sorrel::Network
