#include "sorrel/network/http/http_message.h"

#include "sorrel/system/console.h"

namespace Sorrel::Network {

using System::Path;
using System::Sequence;
using System::String;
using System::Substring;

const HttpStatusEntry HttpStatus[16] = {
    {"200", "OK"},
    {"201", "Created"},
    {"202", "Accepted"},
    {"204", "No Content"},
    {"301", "Moved Permanently"},
    {"302", "Moved Temporarily"},
    {"304", "Not Modified"},
    {"400", "Bad Request"},
    {"401", "Unauthorized"},
    {"403", "Forbidden"},
    {"404", "Not Found"},
    {"500", "Internal Server Error"},
    {"501", "Not Implemented"},
    {"502", "Bad Gateway"},
    {"503", "Service Unavailable"},
    {"", nullptr},
};

const char* const HttpHeaderName[49] = {
    "Accept",
    "Accept-Charset",
    "Accept-Encoding",
    "Accept-Language",
    "Accept-Ranges",
    "Age",
    "Allow",
    "Authorization",
    "Cache-Control",
    "Connection",
    "Content-Encoding",
    "Content-Language",
    "Content-Length",
    "Content-Location",
    "Content-MD5",
    "Content-Range",
    "Content-Type",
    "Date",
    "ETag",
    "Expect",
    "Expires",
    "From",
    "Host",
    "If-Match",
    "If-Modified-Since",
    "If-None-Match",
    "If-Range",
    "If-Unmodified-Since",
    "Last-Modified",
    "Location",
    "Max-Forwards",
    "Pragma",
    "Proxy-Authenticate",
    "Proxy-Authorization",
    "Range",
    "Referer",
    "Retry-After",
    "Server",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "User-Agent",
    "Vary",
    "Via",
    "Warning",
    "Www-Authenticate",
    "Set-Cookie",
    "Cookie",
};

const char* const HttpHeader::Separator = "\r\n";

namespace {

constexpr const char* REFUSED = "Refused a name or value holding CR, LF or NUL.\n";

// A text that would split a header line if it were copied into one.
bool Splits(const Sequence& text) {
  for (int i = 0; i < text.Size; ++i) {
    const char c = text.Data[i];
    if (c == '\r' || c == '\n' || c == '\0')
      return true;
  }
  return false;
}

// The printed form of a header name: capitalised, ending in ": ".
String Printed(const Sequence& name) {
  String printed(name);
  printed.Capitalise();
  if (printed.IndexOf(':') < 0)
    printed.Append(": ");
  return printed;
}

// A name piece's text without the ": " a built one ends with.
Substring Bare(const Sequence& name) {
  Substring bare(name);
  if (bare.EndsWith(": "))
    bare.TrimRight(2);
  return bare;
}

bool IsSeparator(const Path* piece) { return piece && piece->Is(HttpHeader::Separator); }

bool IsKnown(const Path* piece) { return piece && piece->Keep; }

// The first active piece from `piece` on that is no known header. A parse
// moves known headers between the pieces of generic ones, and leaves their
// last pieces empty.
Path* ActivePiece(Path* piece) {
  while (piece && (IsKnown(piece) || !piece->IsActivated()))
    piece = piece->Next();
  return piece;
}

// The field name a parse gives a known header whose printed name differs.
const char* FieldOf(const Sequence& bare) {
  return bare.Is("Authenticate") ? "WWW-Authenticate" : nullptr;
}

// Whether CR LF follows the piece in the root's text.
bool EndsWithCrLf(const Path& root, const Path& piece) {
  const char* end = piece.Data + piece.Size;
  return root.Data + root.Size - end >= 2 && end[0] == '\r' && end[1] == '\n';
}

// Inserts an owned piece after `before` (at the start without one), so that
// its text lands right after the last active piece up to there and never
// behind text of the parent that belongs to no piece.
void InsertPiece(Path* parent, Path* before, const Sequence& text) {
  if (before)
    parent->Insert(new Path(text), before, Path::PLACE_AFTER);
  else
    parent->Insert(new Path(text), nullptr, Path::PLACE_BEFORE);
}

} // namespace

// HttpHeader

HttpHeader::HttpHeader(const char* name) : Path(true) { SetName(name); }

void HttpHeader::SetName(const char* name) { SetName(Substring(name)); }

void HttpHeader::SetName(const Sequence& name) {
  if (Splits(name)) {
    SORREL_ERROR("HttpHeader::SetName - %s", REFUSED);
    return;
  }
  Path* piece = Prev();
  const bool hasPiece = piece && !Name.IsEmpty() && piece->Is(Name);
  if (hasPiece) {
    const bool separated = Next() && Next()->Is(HttpHeader::Separator);
    SORREL_ASSERT_TEXT(separated, "this->Next && this->Next->Is(HttpHeader::Separator)");
    if (!separated)
      return;
  }
  String printed = Printed(name);
  if (!Name.IsEmpty() && printed.Is(Name, true))
    return;
  Name = printed;
  if (hasPiece)
    *piece = Name;
}

void HttpHeader::Assign(const char* value) { Assign(Substring(value)); }

void HttpHeader::Assign(const Sequence& value) {
  Path* parent = Parent();
  if (!parent)
    return;
  if (Splits(value)) {
    SORREL_ERROR("HttpHeader::Assign - %s", REFUSED);
    return;
  }
  // The value may lie in the text that the edits below move.
  const String copy(value);
  if (!Prev() || !Prev()->Is(Name))
    InsertPiece(parent, Prev(), Name);
  Path::operator=(copy);
  if (!IsSeparator(Next()))
    parent->Insert(new Path(Separator), this, PLACE_AFTER);
}

// HttpHeaders

void HttpHeaders::Insert(int index, const Sequence& value) {
  SORREL_ASSERT(index >= 0 && index < HttpHeaderNameCount);
  if (index < 0 || index >= HttpHeaderNameCount)
    return;
  Insert(Substring(HttpHeaderName[index]), value);
}

void HttpHeaders::Insert(const Sequence& name, const Sequence& value) {
  const Path* root = Root();
  if (name.Data && value.Data && name.IsWithin(*root) && value.IsWithin(*root)) {
    Anchor(name.Data, name.Size, value.Data, value.Size);
    return;
  }
  if (Splits(name) || Splits(value)) {
    SORREL_ERROR("HttpHeaders::Insert - %s", REFUSED);
    return;
  }
  const String printed = Printed(name);
  const String copy(value);
  // A parsed message ends its last line (or its start line) with a CR LF of
  // no piece, which the new line must come after; a built one ends it with
  // a separator piece, or inside its start line.
  Path* before = Last();
  while (before && !before->IsActivated())
    before = before->Prev();
  if (!before && Prev() && Prev()->IsActivated())
    before = Prev();
  if (before && !before->EndsWith(HttpHeader::Separator) && EndsWithCrLf(*root, *before)) {
    const auto at = before->Data + before->Size - root->Data;
    String line;
    line << HttpHeader::Separator << printed << copy;
    before->InsertSiblingRange(line.Data, line.Size, PLACE_AFTER);
    char* start = root->Data + at + 2;
    Anchor(start, printed.Size, start + printed.Size, copy.Size);
    Last()->Path::Assign(start + line.Size - 2, 2);
    return;
  }
  InsertPiece(this, Last(), printed);
  InsertPiece(this, Last(), copy);
  InsertPiece(this, Last(), Substring(HttpHeader::Separator));
}

void HttpHeaders::Anchor(const char* name, int nameSize, const char* value, int valueSize) {
  Path* pieces[3] = {new Path, new Path, new Path};
  for (Path* piece : pieces)
    Path::Insert(piece, nullptr, PLACE_AFTER);
  pieces[0]->Path::Assign(name, nameSize);
  pieces[1]->Path::Assign(value, valueSize);
}

Path* HttpHeaders::Find(const char* name) const { return Find(Substring(name)); }

Path* HttpHeaders::Find(const Sequence& name) const {
  if (HttpHeader* known = Known(name); known && known->IsActivated())
    return known;
  for (Path* piece = NextGeneric(nullptr); piece; piece = NextGeneric(piece)) {
    if (Bare(*piece).Is(name, true))
      return ValueOf(piece);
  }
  return nullptr;
}

HttpHeader* HttpHeaders::Known(const Sequence& name) const {
  for (Path* piece = First(); piece; piece = piece->Next()) {
    if (!IsKnown(piece))
      continue;
    auto* header = static_cast<HttpHeader*>(piece);
    const Substring bare = Bare(header->Name);
    const char* field = FieldOf(bare);
    if (field ? name.Is(field, true) : name.Is(bare, true))
      return header;
  }
  return nullptr;
}

Path* HttpHeaders::ValueOf(Path* piece) const {
  Path* value = ActivePiece(piece->Next());
  return value && !IsSeparator(value) ? value : nullptr;
}

Path* HttpHeaders::NextGeneric(Path* piece) const {
  Path* next = First();
  if (piece) {
    Path* value = ActivePiece(piece->Next());
    next = value ? value->Next() : nullptr;
  }
  for (next = ActivePiece(next); next; next = ActivePiece(next->Next())) {
    const bool namesKnown =
        IsKnown(next->Next()) && next->Is(static_cast<HttpHeader*>(next->Next())->Name);
    if (!IsSeparator(next) && !namesKnown)
      return next;
  }
  return nullptr;
}

// HttpMessage

HttpMessage::HttpMessage() {
  Append(Line);
  Append(Headers);
  Append(Body);
  Allocate(4096);
}

HttpHeader* HttpMessage::Known(const char* name) {
  auto* header = new HttpHeader(name);
  Headers->Append(header);
  return header;
}

} // namespace Sorrel::Network
