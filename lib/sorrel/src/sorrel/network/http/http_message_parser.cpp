/*
 * Walks the scanned text once, front to back, and turns it into calls on Handler. Parse runs the
 * requested steps in a fixed order over one shared cursor, so each step starts where the previous
 * one stopped: the field loop halts in front of the empty line and the body step consumes it. A
 * token is marked at the cursor and trapped one character back, which leaves out the character
 * that ended it. A failing step returns false without moving the cursor back. Parse does not use
 * the chunk methods; a caller steps through a chunked body with them.
 */
#include "sorrel/network/http/http_message_parser.h"

#include "sorrel/system/characters.h"

#include <climits>

namespace Sorrel::Network {

using System::Characters;
using System::Token;

namespace {

constexpr const char* METHODS[] = {"GET",    "HEAD",  "POST",    "PUT",
                                   "DELETE", "TRACE", "CONNECT", "OPTIONS"};

constexpr const char* PARSE_REQUEST = "HttpMessageParser::ParseRequest";
constexpr const char* PARSE_RESPONSE = "HttpMessageParser::ParseResponse";
constexpr const char* PARSE_FIELD = "HttpMessageParser::ParseField";
constexpr const char* PARSE_CHUNK = "HttpMessageParser::ParseChunk";
constexpr const char* PARSE_CHUNK_SIZE = "HttpMessageParser::ParseChunkSize";

// Compares ASCII ranges, so the locale has no influence and bytes above 127 are no letters.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsNotWhite(char c) { return !Characters::IsWhitespace(c); }

// The loop ends at the list's closing NUL, so a NUL character is not matched by it; IsToken still
// refuses one because IsControl does.
bool IsSeparatorCharacter(char c) {
  for (const char* s = "()\"<>@,;:\\/[]?={}"; *s != '\0'; ++s) {
    if (*s == c)
      return true;
  }
  return Characters::IsWhitespace(c);
}

// Expects a hexadecimal digit, which the IsHex test in ParseChunkSize ensures; anything else gives
// a meaningless number. For 'f' the result is 102 - 97 + 10 = 15.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return c - 'A' + 10;
}

} // namespace

bool HttpMessageParser::Parse(std::uint8_t options) {
  if (Message == nullptr)
    return false;
  Messages = Handler;
  Options = options;
  if (Handler == nullptr || Eof())
    return false;
  // ParseRequest leaves the cursor alone when no method matches, so ParseResponse tests the same
  // position.
  if ((options & PARSE_LINE) && !ParseRequest() && !ParseResponse())
    return false;
  if ((options & PARSE_FIELDS) && !ParseFields())
    return false;
  if ((options & PARSE_BODY) && !ParseBody())
    return false;
  return true;
}

bool HttpMessageParser::ParseRequest() {
  bool known = false;
  for (const char* method : METHODS)
    known = known || Is(method);
  if (!known)
    return false;
  Token method;
  // Takes the whole run of letters, not the name that matched: "GETX" is handed over as "GETX",
  // while "GET1" stops at the digit and fails the white space test.
  MarkRun(method, IsLetter);
  if (!SkipWhitespace())
    return Error(PARSE_REQUEST, "Missing whitespace after method");
  Token uri;
  MarkRun(uri, IsNotWhite);
  if (!SkipWhitespace())
    return Error(PARSE_REQUEST, "Missing whitespace after uri");
  Token version;
  MarkRun(version, IsNotWhite);
  if (!SkipCrLf())
    return Error(PARSE_REQUEST, "Missing separator");
  Handler->HandleRequestLine(method, uri, version);
  return true;
}

bool HttpMessageParser::ParseResponse() {
  if (!Is("HTTP"))
    return false;
  Token version;
  MarkRun(version, IsNotWhite);
  if (!SkipWhitespace() || !IsNumeric())
    return Error(PARSE_RESPONSE, "Missing whitespace after version");
  Token code;
  MarkRun(code, IsNotWhite);
  if (!SkipWhitespace())
    return Error(PARSE_RESPONSE, "Missing whitespace after status code");
  Token phrase;
  if (ParseUntil("\r\n", 2))
    phrase = Marked;
  if (!SkipCrLf())
    return Error(PARSE_RESPONSE, "Missing separator");
  Handler->HandleStatusLine(version, code, phrase);
  return true;
}

bool HttpMessageParser::ParseFields() {
  while (!Eof() && !Is("\r\n")) {
    if (!ParseField())
      return false;
  }
  return true;
}

bool HttpMessageParser::ParseField() {
  if (!ParseFieldName())
    return DropField("Missing field name");
  // Copied because ParseFieldValue marks its text in Marked too and would overwrite the name.
  Token name(Marked);
  SkipAny(" \t", 2);
  if (Is("\r\n"))
    return DropField("Missing field value");
  Token value;
  if (ParseFieldValue())
    value = Marked;
  if (!SkipCrLf())
    return Error(PARSE_FIELD, "Missing separator");
  Handler->HandleField(name, value);
  return true;
}

bool HttpMessageParser::ParseBody() {
  if (!SkipCrLf())
    return false;
  Token body;
  Mark(body);
  Source->End();
  Trap(body, -1);
  Handler->HandleBody(body);
  return true;
}

bool HttpMessageParser::IsToken() { return Current() != nullptr && !IsControl() && !IsSeparator(); }

bool HttpMessageParser::IsSeparator() {
  const char* c = Current();
  return c != nullptr && IsSeparatorCharacter(*c);
}

bool HttpMessageParser::IsControl() {
  const char* c = Current();
  if (c == nullptr)
    return false;
  const auto byte = static_cast<unsigned char>(*c);
  return byte < 32 || byte >= 127;
}

bool HttpMessageParser::ParseFieldName() {
  if (!IsToken())
    return false;
  Mark();
  while (IsToken())
    Next();
  Trap(-1);
  SkipAny(" \t", 2);
  return Is(':') && Next();
}

bool HttpMessageParser::ParseFieldValue() { return !Is("\r\n") && ParseUntil("\r\n", 2); }

bool HttpMessageParser::ParseChunk(std::int64_t& size) {
  if (!ParseChunkSize(size))
    return false;
  // Size 0 announces the trailer, which goes through ParseFields and so reaches HandleField like
  // other fields. Other sizes are checked against INT_MAX before the cast, since Next takes an
  // int: "80000000" (2147483648) passes ParseChunkSize but fails here.
  if (size == 0) {
    if (ParseFields() && SkipCrLf())
      return true;
  } else if (size <= INT_MAX && Next(static_cast<int>(size)) && SkipCrLf()) {
    return true;
  }
  return Error(PARSE_CHUNK, "Missing separator after chunk data");
}

bool HttpMessageParser::ParseChunkSize(std::int64_t& size) {
  size = 0;
  const bool leadingZero = Is('0');
  int digits = 0;
  std::uint64_t value = 0;
  bool fits = true;
  // The limit is tested before each shift, while the value is still exact. "7fffffffffffffff" is
  // accepted, since the value before its last digit equals the limit; "8000000000000000" is one
  // above it there. Once false, `fits` stays false while the remaining digits are passed.
  for (; IsHex(); Next(), ++digits) {
    fits = fits && value <= (std::uint64_t{INT64_MAX} >> 4);
    value = (value << 4) | static_cast<std::uint64_t>(HexValue(*Current()));
  }
  fits = fits && value <= std::uint64_t{INT64_MAX};
  // The end of the text counts as an end here, so a size line cut off after its digits is reported
  // as a missing separator, not as an invalid size.
  const bool ended = Eof() || Is(';') || Is("\r\n");
  // "0" and "0a;x" pass, "00" and "0a" directly before CR LF do not. `size` is still 0 on this and
  // the next failure.
  if (digits == 0 || !fits || !ended || (leadingZero && digits > 1 && Is("\r\n")))
    return Error(PARSE_CHUNK_SIZE, "Invalid chunk size");
  if (Is(';'))
    SkipUntil("\r\n", 2);
  if (!SkipCrLf())
    return Error(PARSE_CHUNK_SIZE, "Missing separator after chunk size");
  size = static_cast<std::int64_t>(value);
  return true;
}

// The CR is passed as a character and the LF as the line break, so that the
// next line starts at column 0 as the first does.
bool HttpMessageParser::SkipCrLf() { return Is("\r\n") && Next() && Skip(); }

// Eof is tested first because Current() may be null, and the test needs a character. The run may
// be empty; callers find that out from the separator they expect next.
template <typename Test> void HttpMessageParser::MarkRun(Token& token, Test test) {
  Mark(token);
  while (!Eof() && test(*Current()))
    Next();
  Trap(token, -1);
}

bool HttpMessageParser::DropField(const char* text) {
  // Reported before skipping, so that line and column show where the field went wrong, not where
  // its line ends.
  Handler->Warning("%s - %s, line %d column %d", PARSE_FIELD, text, Line(), Column());
  SkipUntil("\r\n", 2);
  return SkipCrLf();
}

bool HttpMessageParser::Error(const char* origin, const char* text) {
  Handler->Error("%s - %s, line %d column %d", origin, text, Line(), Column());
  return false;
}

} // namespace Sorrel::Network
