#pragma once

// Uri and UriParser: where the parts of a URI reference lie in its text, by
// the generic grammar of RFC 2396 (an absolute or relative URI with an
// optional fragment).
//
//   Uri uri;
//   if (uri.Parse(text.Data, text.Size) && uri.HostKind == HOST_NAME)
//     Connect(uri.Hostname, uri.Port);
//
// A Uri refers to the parsed text and copies nothing: its eight ranges are
// views into that text, which must outlive them. Each range leaves its
// delimiter out (Scheme its ":", UserInfo its "@", Port its ":"), except that
// Pathname keeps its leading "/", Query its "?" and Fragment its "#". An
// opaque part (the "someone" of "mailto:someone") is kept as the Pathname.
// A part the text does not have is a range without data.
//
// The grammar, by its rules:
//  - absoluteURI: a scheme (a letter, then letters, digits, "+", "-", ".")
//    and ":", then hier_part, or else opaque_part from wherever hier_part
//    stopped. hier_part: "//" and an authority, then a path when "/" follows
//    (FORM_NET_PATH); or "/" and a path (FORM_ABSOLUTE_PATH); then an
//    optional query. opaque_part: a character that is unreserved, escaped or
//    one of ";?:@&=+$,", then every uric character (FORM_OPAQUE).
//  - relativeURI, tried from the first character after leading white space
//    when absoluteURI fails: "//" and an authority with an optional path
//    (FORM_RELATIVE_NET_PATH), "/" and a path
//    (FORM_RELATIVE_ABSOLUTE_PATH), or a first segment of at least one
//    character that is unreserved, escaped or one of ";@&=+$," (so a ":"
//    ends it) and, after a "/", path characters (FORM_RELATIVE_PATH); then
//    an optional query.
//  - authority: server, or else a registry name from wherever server
//    stopped. server: user information up to an "@" when there is one, then
//    a host of labels that begin with a letter or digit and hold letters,
//    digits and "-" followed by a letter or digit, then ":" and a port of
//    digits up to the end, "/" or "?". A host of digits and dots alone is an
//    address (HOST_ADDRESS): at most three dots, not ending in "."; a dotted
//    name (HOST_NAME) has a top label that begins with a letter. A registry
//    name (HOST_REGISTRY) is unreserved, escaped and "$,;:@&=+" characters
//    up to the end, "/" or "?"; its range begins at the authority or after
//    the "@".
//  - path characters: "/", unreserved, escaped and ";:@&=+$,". A query is
//    "?" and uric characters, a fragment "#" and uric characters.
// A failing alternative is not undone: the next one starts where the cursor
// stopped, and the ranges the failed one recorded stay.
//
// Only text left over after the reference (and the white space after it) is
// reported: the error line "UriParser::Parse - Column %d, \"%c\" [%s]\n"
// with the position where the reference ends, the character there (a blank
// inside a path names the blank) and the whole text. Every other failure answers false
// without a line. There are no IPv6 literals.

#include "sorrel/system/parser.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Sorrel::Network {

// What the authority of a Uri is.
enum UriHostKind : uint8_t {
  HOST_NONE = 0,
  // A host name: some label holds a letter or "-".
  HOST_NAME = 1,
  // Labels of digits alone: an IPv4 address.
  HOST_ADDRESS = 2,
  // No server: the authority is a registry name.
  HOST_REGISTRY = 8,
};

// The rule that read a Uri; FORM_NONE before parsing, and for an empty
// reference.
enum UriForm : uint8_t {
  FORM_NONE = 0,
  FORM_NET_PATH = 2,
  FORM_ABSOLUTE_PATH = 4,
  FORM_OPAQUE = 8,
  FORM_RELATIVE_NET_PATH = 32,
  FORM_RELATIVE_ABSOLUTE_PATH = 64,
  FORM_RELATIVE_PATH = 128,
};

// How a parse reads blanks.
enum UriBlanks : uint8_t {
  // A blank is white space: a URI holds none.
  URI_BLANKS_REFUSED = 0,
  // A blank is read as a "+" would be, wherever a "+" is allowed (a URL
  // keeps the blanks of its text without encoding them).
  URI_BLANKS_AS_PLUS = 1,
};

class Uri : public System::String {
public:
  UriHostKind HostKind = HOST_NONE;
  UriForm Form = FORM_NONE;
  System::Substring Scheme;
  System::Substring Registry;
  System::Substring UserInfo;
  System::Substring Hostname;
  System::Substring Port;
  System::Substring Pathname;
  System::Substring Query;
  System::Substring Fragment;

  Uri() = default;
  // The ranges would point into the other's text.
  Uri(const Uri&) = delete;
  Uri& operator=(const Uri&) = delete;
  ~Uri() override = default;

  // FORM_NET_PATH, FORM_ABSOLUTE_PATH or FORM_OPAQUE.
  bool IsAbsolute() const;
  // Every range without data, HostKind and Form none; the text stays.
  void Clear();
  // Clear, then UriParser::Parse of the Uri's own text (blanks refused).
  bool Parse();
  // Refers to (data, size) without copying, trims " \t\n\r" from both ends,
  // then Parse().
  bool Parse(const char* data, int size);
};

class UriParser {
public:
  explicit UriParser(UriBlanks blanks = URI_BLANKS_REFUSED) : Blanks(blanks) {}
  UriParser(const UriParser&) = delete;
  UriParser& operator=(const UriParser&) = delete;

  // Parses the Uri's text and fills its fields. False for an empty text;
  // true for one of white space alone (an empty reference).
  bool Parse(Uri& uri);

private:
  System::StringParser Cursor;
  Uri* Target = nullptr;
  UriBlanks Blanks;
  // Where a registry name begins: the authority's start, or after the "@".
  const char* RegistryStart = nullptr;

  const char* Here();
  // The character `offset` places from the cursor, a blank read as "+"
  // when blanks are; 0 outside the text.
  char At(int offset);
  bool IsAmong(const char* set);
  bool IsEscaped();
  bool IsUnreserved();
  // One escape, or one character that is unreserved or of the set, passed.
  bool Pass(const char* set);
  bool PassUric();
  bool SkipWhitespace();

  bool AbsoluteUri();
  bool HierPart();
  bool OpaquePart();
  bool RelativeUri();
  bool Authority();
  // Returns to the authority's start when there is no user information.
  bool Server(System::Token& authority);
  bool RegistryName();
  // Over path characters from the cursor; Pathname from `start` to there.
  void PathFrom(const char* start);
  void OptionalQuery();
  void Fragment();
};

} // namespace Sorrel::Network
