/*
 * Builds the tests and steps of the cursor parser on a few primitives. Each test asks the scanner
 * for the characters at a place and gets null outside the text, so loops over a test end by
 * themselves at the end of the text. Skip forms move the cursor. Parse forms mostly wrap them in
 * Capture or Span, which put a mark before the step and a trap after it, so the accepted text is
 * left in Marked. Steps that fail midway do not move the cursor back.
 */
#include "sorrel/system/parser.h"

#include "sorrel/system/characters.h"

#include <cstring>

namespace Sorrel::System {

namespace {

bool IsLetter(char c) { return Sequences::IsLetter(c); }
bool IsOctalDigit(char c) { return Sequences::IsOctal(c); }

// The search goes by size, not by a terminating zero, so a set may contain a zero byte. A null or
// empty set matches nothing.
bool InSet(char c, const char* set, int size) {
  return set != nullptr && size > 0 && std::memchr(set, c, static_cast<size_t>(size)) != nullptr;
}

} // namespace

// Tests.

bool Parser::Is(const char* text) { return IsAt(text, Sequences::Length(text), 0); }

bool Parser::IsAt(const char* text, int offset) {
  return IsAt(text, Sequences::Length(text), offset);
}

// The scanner is asked for all `size` characters at once, so a text that would run past the end
// gives null and is refused before the comparison reads anything.
bool Parser::IsAt(const char* data, int size, int offset) {
  const char* at = Source->Load(offset, size);
  return at != nullptr && Sequences::Equals(at, data, size);
}

bool Parser::IsAt(char character, int offset) {
  const char* at = Source->Load(offset, 1);
  return at != nullptr && *at == character;
}

bool Parser::IsCaselessAt(const char* text, int offset) {
  return IsCaselessAt(text, Sequences::Length(text), offset);
}

bool Parser::IsCaselessAt(const char* data, int size, int offset) {
  const char* at = Source->Load(offset, size);
  return at != nullptr && Sequences::EqualsCaseless(at, data, size);
}

bool Parser::IsCaselessAt(char character, int offset) {
  const char* at = Source->Load(offset, 1);
  return at != nullptr && Characters::EqualsCaseless(*at, character);
}

bool Parser::IsAnyAt(const char* set, int offset) {
  return IsAnyAt(set, Sequences::Length(set), offset);
}

bool Parser::IsAnyAt(const char* set, int size, int offset) {
  const char* at = Source->Load(offset, 1);
  return at != nullptr && InSet(*at, set, size);
}

// The bounds are inclusive and compared as plain char values.
bool Parser::IsRangeAt(char lower, char upper, int offset) {
  SORREL_ASSERT(lower < upper);
  const char* at = Source->Load(offset, 1);
  return at != nullptr && *at >= lower && *at <= upper;
}

// The class test is a template argument, so the same runs and single steps serve every class. A
// place outside the text belongs to no class.
template <bool (*Test)(char)> bool Parser::IsClassAt(int offset) {
  const char* at = Source->Load(offset, 1);
  return at != nullptr && Test(*at);
}

bool Parser::IsNumericAt(int offset) { return IsClassAt<Characters::IsNumeric>(offset); }
bool Parser::IsHexAt(int offset) { return IsClassAt<Characters::IsHex>(offset); }
bool Parser::IsAlphaAt(int offset) { return IsClassAt<IsLetter>(offset); }
bool Parser::IsAlphanumericAt(int offset) { return IsClassAt<Characters::IsAlphanumeric>(offset); }
bool Parser::IsOctalAt(int offset) { return IsClassAt<IsOctalDigit>(offset); }
bool Parser::IsIdentifierAt(int offset) { return IsClassAt<Characters::IsIdentifier>(offset); }
bool Parser::IsPunctuationAt(int offset) { return IsClassAt<Characters::IsPunctuation>(offset); }
bool Parser::IsSymbolAt(int offset) { return IsClassAt<Characters::IsSymbol>(offset); }
bool Parser::IsSeparatorAt(int offset) { return IsClassAt<Characters::IsSeparator>(offset); }
bool Parser::IsControlAt(int offset) { return IsClassAt<Characters::IsControl>(offset); }
bool Parser::IsWhitespaceAt(int offset) { return IsClassAt<Characters::IsWhitespace>(offset); }
bool Parser::IsNewlineAt(int offset) { return IsClassAt<Characters::IsNewline>(offset); }

// Runs.

template <typename Step> void Parser::Span(Step step) {
  // The trap at -1 ends the mark on the last character passed. With the mark set at place 3 and
  // the cursor left at 7, Marked holds places 3 to 6, four characters.
  Mark();
  step();
  Trap(-1);
}

// `applies` is worked out by the caller before the mark is set, so a refusal leaves both Marked
// and the cursor untouched.
template <typename Step> bool Parser::Capture(bool applies, Step step) {
  if (!applies)
    return false;
  Span(step);
  return true;
}

// The end is tested before the stop, so a stop is not asked where there is no character.
// Characters go by with Next, so a line break among them counts as a column, not as a line.
template <typename Stop> void Parser::NextUntil(Stop stop) {
  while (!Eof() && !stop())
    Next();
}

template <bool (*Test)(char)> bool Parser::SkipRun() {
  if (!IsClassAt<Test>(0))
    return false;
  while (IsClassAt<Test>(0))
    Next();
  return true;
}

template <bool (*Test)(char)> bool Parser::ParseRun() {
  return Capture(IsClassAt<Test>(0), [this] { SkipRun<Test>(); });
}

template <bool (*Test)(char)> bool Parser::SkipOne() {
  if (!IsClassAt<Test>(0))
    return false;
  Next();
  return true;
}

template <bool (*Test)(char)> bool Parser::ParseOne() {
  return Capture(IsClassAt<Test>(0), [this] { Next(); });
}

bool Parser::SkipAlpha() { return SkipRun<IsLetter>(); }
bool Parser::ParseAlpha() { return ParseRun<IsLetter>(); }
bool Parser::SkipDigits() { return SkipRun<Characters::IsNumeric>(); }
bool Parser::ParseDigits() { return ParseRun<Characters::IsNumeric>(); }
bool Parser::SkipHex() { return SkipRun<Characters::IsHex>(); }
bool Parser::ParseHex() { return ParseRun<Characters::IsHex>(); }
bool Parser::SkipOctal() { return SkipRun<IsOctalDigit>(); }
bool Parser::ParseOctal() { return ParseRun<IsOctalDigit>(); }
bool Parser::SkipIdentifier() { return SkipRun<Characters::IsIdentifier>(); }
bool Parser::ParseIdentifier() { return ParseRun<Characters::IsIdentifier>(); }
bool Parser::SkipPunctuation() { return SkipRun<Characters::IsPunctuation>(); }
bool Parser::ParsePunctuation() { return ParseRun<Characters::IsPunctuation>(); }
bool Parser::SkipSymbol() { return SkipOne<Characters::IsSymbol>(); }
bool Parser::ParseSymbol() { return ParseOne<Characters::IsSymbol>(); }
bool Parser::SkipSeparator() { return SkipOne<Characters::IsSeparator>(); }
bool Parser::ParseSeparator() { return ParseOne<Characters::IsSeparator>(); }

bool Parser::SkipAny(const char* set, int size) {
  if (!IsAny(set, size))
    return false;
  while (IsAny(set, size))
    Next();
  return true;
}

bool Parser::ParseAny(const char* set, int size) {
  return Capture(IsAny(set, size), [&] { SkipAny(set, size); });
}

// One set supplies the whole run; the sets are not merged. At "1a" with the sets "ab" and "12",
// the last set passes "1" and the run ends before 'a'.
bool Parser::ParseAny(const Substring* sets, int count) {
  for (int index = count - 1; index >= 0; --index)
    if (ParseAny(sets[index].Data, sets[index].Size))
      return true;
  return false;
}

bool Parser::SkipWhitespace() {
  if (!IsWhitespace())
    return false;
  while (IsWhitespace())
    Skip();
  return true;
}

bool Parser::ParseWhitespace() {
  return Capture(IsWhitespace(), [this] { SkipWhitespace(); });
}

// Composite steps.

bool Parser::Accept(const char* data, int size) {
  // The text is passed with Next, so a line break inside it does not advance the line counter.
  return Capture(Is(data, size), [&] { Next(size); });
}

bool Parser::SkipNewline() {
  if (!IsNewline())
    return false;
  // The first character must be read before the cursor moves. The second half of a CR LF pair is
  // passed with Next rather than Skip, so that the pair counts as one line.
  const char first = *Current();
  Skip();
  const char* second = Current();
  if (second != nullptr && *second != first && Characters::IsNewline(*second))
    Next();
  return true;
}

bool Parser::ParseNewline() {
  return Capture(IsNewline(), [this] { SkipNewline(); });
}

bool Parser::SkipLine() {
  NextUntil([this] { return IsNewline(); });
  return SkipNewline();
}

// The span closes before the break is passed, which keeps the break out of Marked. For a last line
// "ab" without a break, Marked holds "ab" although the result is false.
bool Parser::ParseLine() {
  Span([this] { NextUntil([this] { return IsNewline(); }); });
  return SkipNewline();
}

bool Parser::SkipWord() {
  if (!SkipAlpha())
    return false;
  // The hyphen is passed only when a letter follows it. From "well-known-" the word is
  // "well-known", and the cursor stays on the last '-'.
  while (Is('-') && IsAlphaAt(1)) {
    Next();
    SkipAlpha();
  }
  return true;
}

bool Parser::ParseWord() {
  return Capture(IsAlpha(), [this] { SkipWord(); });
}

template <typename Stop> bool Parser::PassUntil(Stop stop) {
  // The stop is asked here and once more by NextUntil at the same place, so a stop that counts its
  // calls sees the first position twice.
  if (Eof() || stop())
    return false;
  NextUntil(stop);
  return true;
}

// The stop is asked exactly as often as by PassUntil: a predicate of the
// caller's may count its calls.
template <typename Stop> bool Parser::CaptureUntil(Stop stop) {
  return Capture(!Eof() && !stop(), [&] { NextUntil(stop); });
}

bool Parser::SkipUntil(const char* data, int size) {
  return PassUntil([&] { return Is(data, size); });
}

bool Parser::ParseUntil(const char* data, int size) {
  return CaptureUntil([&] { return Is(data, size); });
}

bool Parser::SkipUntilAny(const char* set, int size) {
  return PassUntil([&] { return IsAny(set, size); });
}

// A set that fails moves nothing, so the next one starts from the same place. At "a,b;c" with the
// sets "," and ";", the last set goes first and the cursor passes "a,b" to stand on ';'.
bool Parser::SkipUntilAny(const Substring* sets, int count) {
  for (int index = count - 1; index >= 0; --index)
    if (SkipUntilAny(sets[index].Data, sets[index].Size))
      return true;
  return false;
}

bool Parser::ParseUntilAny(const char* set, int size) {
  return CaptureUntil([&] { return IsAny(set, size); });
}

bool Parser::ParseUntilAny(const Substring* sets, int count) {
  for (int index = count - 1; index >= 0; --index)
    if (ParseUntilAny(sets[index].Data, sets[index].Size))
      return true;
  return false;
}

bool Parser::ParseUntil(const Messaging::Callback<bool>& predicate) {
  return CaptureUntil([&] { return predicate.Call(); });
}

// The predicate gets this parser, so it can test around the cursor. If it moves the cursor, the
// run goes on from the new place.
bool Parser::ParseUntil(const Messaging::Callback<bool, Parser&>& predicate) {
  return CaptureUntil([&] { return predicate.Call(*this); });
}

bool Parser::ParseQuotes() {
  if (!IsAny("'\""))
    return false;
  // The opening character is remembered so that the other kind of quote can stand inside the text.
  const char quote = *Current();
  Next();
  Mark();
  while (!Is(quote)) {
    if (Eof())
      return false;
    Skip();
  }
  // The trap comes before the closing quote is passed, which keeps that quote out of Marked.
  Trap(-1);
  Next();
  return true;
}

// An empty stop text is sorted out by its size first, because comparing an empty text would fail
// the assertion in the comparison.
bool Parser::IsStop(const char* stop, int stopSize) { return stopSize > 0 && Is(stop, stopSize); }

// The end and the stop text are tested before every step, so the step never
// runs at the end, and a group that closes with the last characters of the
// text is complete. The outer form marks the delimiters with the group, the
// inner one only what lies between them.
bool Parser::Nested(const char* open, int openSize, const char* close, int closeSize,
                    const char* stop, int stopSize, int depth, bool inner) {
  if (openSize <= 0 || closeSize <= 0 || !Is(open, openSize))
    return false;
  if (!inner)
    Mark();
  Next(openSize);
  if (inner)
    Mark();
  // Without nesting, an inner opening text is an ordinary character: "(a(b)" is a complete group.
  // The loop passes a character before it first looks for the closing text.
  if (depth < 1) {
    do {
      if (Eof() || IsStop(stop, stopSize))
        return false;
      Skip();
    } while (!Is(close, closeSize));
    if (inner)
      Trap(-1);
    Next(closeSize);
  } else {
    int level = 1;
    // For "(a(b)c)" and a depth of 3, the level goes 1, 2, 1, 0 and the whole text is the group.
    // With a depth of 2 the second '(' brings the level to the depth, so the group ends there as
    // "(a(", with a true result.
    while (level > 0 && level < depth) {
      if (Eof() || IsStop(stop, stopSize))
        return false;
      // The opening text is tested first, so when both delimiters are the same text, each
      // occurrence raises the level and none closes the group.
      if (Is(open, openSize)) {
        Next(openSize);
        ++level;
      } else if (Is(close, closeSize)) {
        // The inner form ends before the outermost closing text; a group
        // cut off at the depth leaves it marking nothing.
        if (inner && level == 1)
          Trap(-1);
        Next(closeSize);
        --level;
      } else {
        Skip();
      }
    }
  }
  if (!inner)
    Trap(-1);
  return true;
}

// The stop has a size of 1 here, so '\0' is looked for as a character and does not mean that there
// is no stop.
bool Parser::ParseNested(char open, char close, char stop, int depth) {
  return Nested(&open, 1, &close, 1, &stop, 1, depth, false);
}

bool Parser::ParseNested(const char* open, const char* close, const char* stop, int depth) {
  return Nested(open, Sequences::Length(open), close, Sequences::Length(close), stop,
                Sequences::Length(stop), depth, false);
}

bool Parser::ParseNested(const Substring& open, const Substring& close, const Substring& stop,
                         int depth) {
  return Nested(open.Data, open.Size, close.Data, close.Size, stop.Data, stop.Size, depth, false);
}

bool Parser::ParseNestedInner(char open, char close, char stop, int depth) {
  return Nested(&open, 1, &close, 1, &stop, 1, depth, true);
}

bool Parser::ParseNestedInner(const char* open, const char* close, const char* stop, int depth) {
  return Nested(open, Sequences::Length(open), close, Sequences::Length(close), stop,
                Sequences::Length(stop), depth, true);
}

bool Parser::ParseNestedInner(const Substring& open, const Substring& close, const Substring& stop,
                              int depth) {
  return Nested(open.Data, open.Size, close.Data, close.Size, stop.Data, stop.Size, depth, true);
}

// The order decides the result. Digits are tried before numbers, so ParseNumber is reached by text
// that begins otherwise, such as ".5" or "-3". An unclosed quote takes the cursor to the end,
// where the other forms fail too.
bool Parser::ParseTerm() {
  return ParseQuoted() || ParseIdentifier() || ParseDigits() || ParseNumber() || ParseAlpha();
}

bool Parser::SkipNumber() {
  bool digits = false;
  if (IsAny("+-"))
    Next();
  if (SkipDigits())
    digits = true;
  // The point is passed only when a digit follows it, so "1." ends before the point and ".5" is a
  // number.
  if (Is('.') && IsNumericAt(1)) {
    Next();
    SkipDigits();
    digits = true;
  }
  // In "2.5e-3" the digits and the fraction come first, then 'e' is accepted because a sign
  // follows, and the sign and "3" are passed. In "2em" the number ends before 'e'.
  if (!digits || !IsAny("eE") || !(IsAnyAt("+-", 1) || IsNumericAt(1)))
    return digits;
  Next();
  if (IsAny("+-"))
    Next();
  SkipDigits();
  return digits;
}

bool Parser::ParseNumber() {
  Span([this] { SkipNumber(); });
  return Marked.Size > 0;
}

// A sign is passed before the digits are looked at, so a refusal such as "-0" leaves the cursor
// after the sign.
bool Parser::SkipInteger() {
  if (IsAny("+-"))
    Next();
  if (IsRange('1', '9'))
    return SkipDigits();
  // The run ends at the first character that is not octal: "0128" gives "012" and leaves the
  // cursor on '8'.
  if (Is('0') && IsOctalAt(1))
    return SkipOctal();
  if (Is('0') && IsAnyAt("xX", 1) && IsHexAt(2)) {
    Next(2);
    return SkipHex();
  }
  return false;
}

bool Parser::ParseInteger() {
  Span([this] { SkipInteger(); });
  return Marked.Size > 0;
}

// Source keeps pointing at the same Cursor; just the token inside it is replaced, so the parser
// needs no rebinding.
void StringParser::Assign(const char* data, int size) {
  // Text that the scanner came to own (loaded from an owned token) goes.
  Cursor.Text.Destroy();
  Cursor.Text.Release();
  Cursor.Text.Assign(data, size);
}

} // namespace Sorrel::System
