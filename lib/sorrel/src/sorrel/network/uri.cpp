/*
 * Splits the text of a URI reference by recursive descent and records each part as a view into
 * that text. UriParser::Parse sets Target and Cursor, which the rule methods share, so they work
 * only inside that call. Each rule tests the character under the cursor, moves past what it
 * accepts and writes ranges, HostKind or Form into Target; a false answer sends its caller to the
 * next alternative or ends the parse. The absolute rules come first, then the relative ones, then
 * a fragment, and the parse succeeds when nothing is left.
 */
#include "sorrel/network/uri.h"

#include "sorrel/system/characters.h"
#include "sorrel/system/console.h"
#include "sorrel/system/token.h"

#include <cstring>

namespace Sorrel::Network {

using System::Characters;

namespace {

// The character sets of the rules, beside the unreserved characters and the
// escapes that every one of them also takes.
constexpr const char* RESERVED = ";/?:@&=+$,";
constexpr const char* USER_INFO = ";:&=+$,";
constexpr const char* REGISTRY = "$,;:@&=+";
constexpr const char* PATH = "/;:@&=+$,";
constexpr const char* FIRST_SEGMENT = ";@&=+$,";
constexpr const char* OPAQUE_START = ";?:@&=+$,";
constexpr const char* MARK = "-_.!~*'()";

bool IsLetter(char c) { return Characters::IsAlphanumeric(c) && !Characters::IsNumeric(c); }

// strchr also finds the terminator of a set, so without the first test the 0 that At gives past
// the end would belong to every set.
bool IsIn(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

} // namespace

// Uri

bool Uri::IsAbsolute() const {
  return Form == FORM_NET_PATH || Form == FORM_ABSOLUTE_PATH || Form == FORM_OPAQUE;
}

void Uri::Clear() {
  HostKind = HOST_NONE;
  Form = FORM_NONE;
  for (System::Substring* range :
       {&Scheme, &Registry, &UserInfo, &Hostname, &Port, &Pathname, &Query, &Fragment})
    *range = System::Substring();
}

bool Uri::Parse() {
  // The parser writes just the parts it finds, so ranges of an earlier text must go first.
  Clear();
  UriParser parser;
  return parser.Parse(*this);
}

bool Uri::Parse(const char* data, int size) {
  String::Assign(data, size);
  Trim(" \t\n\r");
  return Parse();
}

// UriParser

bool UriParser::Parse(Uri& uri) {
  Target = &uri;
  Cursor.Assign(uri.Data, uri.Size);
  if (uri.IsEmpty())
    return false;
  SkipWhitespace();
  if (!Cursor.Eof()) {
    System::Token start;
    Cursor.Store(start);
    if (!AbsoluteUri()) {
      Cursor.Load(start);
      if (!RelativeUri())
        return false;
    }
  }
  if (At(0) == '#')
    Fragment();
  // Reported where the reference ends, so a blank inside a path is the
  // character named.
  const int end = Cursor.Position();
  SkipWhitespace();
  if (Cursor.Eof())
    return true;
  SORREL_ERROR("UriParser::Parse - Column %d, \"%c\" [%.*s]\n", end, uri.Data[end], uri.Size,
               uri.Data);
  return false;
}

const char* UriParser::Here() { return Target->Data + Cursor.Position(); }

char UriParser::At(int offset) {
  const char* character = Cursor.At(offset, 1);
  if (!character)
    return '\0';
  // Just the character tested changes; a recorded range still shows the blank, since it points at
  // the text.
  return *character == ' ' && Blanks == URI_BLANKS_AS_PLUS ? '+' : *character;
}

bool UriParser::IsAmong(const char* set) { return IsIn(At(0), set); }

bool UriParser::IsEscaped() {
  return At(0) == '%' && Characters::IsHex(At(1)) && Characters::IsHex(At(2));
}

bool UriParser::IsUnreserved() {
  return Characters::IsAlphanumeric(At(0)) || IsIn(At(0), MARK);
}

bool UriParser::Pass(const char* set) {
  // An escape passes as a whole: "%2F" moves the cursor by three, while the "%" of "%2" is in no
  // set and stops the caller's loop.
  if (IsEscaped())
    return Cursor.Next(3);
  if (IsUnreserved() || IsAmong(set))
    return Cursor.Next();
  return false;
}

bool UriParser::PassUric() { return Pass(RESERVED); }

bool UriParser::SkipWhitespace() {
  bool skipped = false;
  // A blank read as "+" is no white space.
  while (IsIn(At(0), "\t\n\r "))
    skipped = Cursor.Skip();
  return skipped;
}

bool UriParser::AbsoluteUri() {
  const char* start = Here();
  if (!IsLetter(At(0)))
    return false;
  Cursor.Next();
  while (Characters::IsAlphanumeric(At(0)) || IsAmong("+-."))
    Cursor.Next();
  // The scheme is recorded once its ":" is seen. "index.html" passes the loop above but ends
  // without one, so Parse reads it again as a relative path.
  if (At(0) != ':')
    return false;
  Target->Scheme.Assign(start, static_cast<int>(Here() - start));
  Cursor.Next();
  return HierPart() || OpaquePart();
}

bool UriParser::HierPart() {
  if (At(0) != '/')
    return false;
  if (At(1) == '/') {
    Cursor.Next(2);
    if (!Authority())
      return false;
    Target->Form = FORM_NET_PATH;
    if (At(0) == '/')
      PathFrom(Here());
  } else {
    PathFrom(Here());
    Target->Form = FORM_ABSOLUTE_PATH;
  }
  OptionalQuery();
  return true;
}

bool UriParser::OpaquePart() {
  const char* start = Here();
  if (!Pass(OPAQUE_START))
    return false;
  while (PassUric()) {
  }
  Target->Pathname.Assign(start, static_cast<int>(Here() - start));
  Target->Form = FORM_OPAQUE;
  return true;
}

bool UriParser::RelativeUri() {
  // Tested before the single "/", which would also match and take the host for a path.
  if (At(0) == '/' && At(1) == '/') {
    Cursor.Next(2);
    if (!Authority())
      return false;
    if (At(0) == '/')
      PathFrom(Here());
    Target->Form = FORM_RELATIVE_NET_PATH;
  } else if (At(0) == '/') {
    PathFrom(Here());
    Target->Form = FORM_RELATIVE_ABSOLUTE_PATH;
  } else {
    const char* start = Here();
    if (!Pass(FIRST_SEGMENT))
      return false;
    while (Pass(FIRST_SEGMENT)) {
    }
    // Reading goes on at the "/", but the range begins at the first segment: "img/a.png" becomes
    // one Pathname.
    if (At(0) == '/')
      PathFrom(start);
    else
      Target->Pathname.Assign(start, static_cast<int>(Here() - start));
    Target->Form = FORM_RELATIVE_PATH;
  }
  OptionalQuery();
  return true;
}

bool UriParser::Authority() {
  System::Token start;
  Cursor.Store(start);
  return Server(start) || RegistryName();
}

bool UriParser::Server(System::Token& authority) {
  // An address is assumed until a letter or "-" in the host makes it a name.
  Target->HostKind = HOST_ADDRESS;
  const char* start = Here();
  // This set holds ":" and the digits pass too, so for "host:80" the loop runs over host and port
  // before it finds no "@"; the cursor then has to go back.
  while (Pass(USER_INFO)) {
  }
  if (At(0) == '@') {
    Target->UserInfo.Assign(start, static_cast<int>(Here() - start));
    Cursor.Next();
  } else {
    Cursor.Load(authority);
  }
  const char* host = Here();
  RegistryStart = host;
  int dots = 0;
  bool labelStart = true;
  const char* top = nullptr;
  while (!Cursor.Eof() && !IsAmong("/?:#")) {
    const char c = At(0);
    if (labelStart) {
      if (!Characters::IsAlphanumeric(c))
        return false;
      top = Here();
      labelStart = false;
    }
    if (IsLetter(c)) {
      Target->HostKind = HOST_NAME;
    } else if (c == '-') {
      // Looking one character ahead refuses a "-" at the end of a label and two in a row: "a-b"
      // passes, "a-" and "a--b" do not.
      if (!Characters::IsAlphanumeric(At(1)))
        return false;
      Target->HostKind = HOST_NAME;
    } else if (c == '.') {
      ++dots;
      // The next character must begin a label, which refuses "a..b".
      labelStart = true;
    } else if (!Characters::IsNumeric(c)) {
      return false;
    }
    Cursor.Next();
  }
  if (Target->HostKind == HOST_ADDRESS) {
    // An empty host leaves labelStart set as a final "." does.
    if (dots > 3 || labelStart)
      return false;
  } else if (dots > 0 && !IsLetter(*top)) {
    // The top label: the last one begun, before a final ".".
    return false;
  }
  Target->Hostname.Assign(host, static_cast<int>(Here() - host));
  if (At(0) == ':') {
    Cursor.Next();
    const char* port = Here();
    for (; !Cursor.Eof() && At(0) != '/' && At(0) != '?'; Cursor.Next())
      if (!Characters::IsNumeric(At(0)))
        return false;
    Target->Port.Assign(port, static_cast<int>(Here() - port));
  }
  return true;
}

bool UriParser::RegistryName() {
  Target->HostKind = HOST_NONE;
  if (!Pass(REGISTRY))
    return false;
  while (Pass(REGISTRY)) {
  }
  if (!Cursor.Eof() && At(0) != '/' && At(0) != '?')
    return false;
  // For "a_b", Server stops at the "_" and the loop above continues from there; RegistryStart
  // brings the "a" back into the range.
  Target->Registry.Assign(RegistryStart, static_cast<int>(Here() - RegistryStart));
  Target->HostKind = HOST_REGISTRY;
  return true;
}

void UriParser::PathFrom(const char* start) {
  while (Pass(PATH)) {
  }
  Target->Pathname.Assign(start, static_cast<int>(Here() - start));
}

void UriParser::OptionalQuery() {
  if (At(0) != '?')
    return;
  const char* start = Here();
  Cursor.Next();
  // "#" is not a uric character, so the query ends where a fragment begins.
  while (PassUric()) {
  }
  Target->Query.Assign(start, static_cast<int>(Here() - start));
}

void UriParser::Fragment() {
  const char* start = Here();
  Cursor.Next();
  while (PassUric()) {
  }
  Target->Fragment.Assign(start, static_cast<int>(Here() - start));
}

} // namespace Sorrel::Network
