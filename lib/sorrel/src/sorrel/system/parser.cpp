#include "sorrel/system/parser.h"

#include "sorrel/system/characters.h"

#include <cstring>

namespace Sorrel::System {

namespace {

bool IsLetter(char c) { return Sequences::IsLetter(c); }
bool IsOctalDigit(char c) { return Sequences::IsOctal(c); }

bool InSet(char c, const char* set, int size) {
  return set != nullptr && size > 0 && std::memchr(set, c, static_cast<size_t>(size)) != nullptr;
}

} // namespace

// Tests.

bool Parser::Is(const char* text) { return IsAt(text, Sequences::Length(text), 0); }

bool Parser::IsAt(const char* text, int offset) {
  return IsAt(text, Sequences::Length(text), offset);
}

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

bool Parser::IsRangeAt(char lower, char upper, int offset) {
  SORREL_ASSERT(lower < upper);
  const char* at = Source->Load(offset, 1);
  return at != nullptr && *at >= lower && *at <= upper;
}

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

template <bool (*Test)(char)> bool Parser::SkipRun() {
  if (!IsClassAt<Test>(0))
    return false;
  while (IsClassAt<Test>(0))
    Next();
  return true;
}

template <bool (*Test)(char)> bool Parser::ParseRun() {
  if (!IsClassAt<Test>(0))
    return false;
  Mark();
  SkipRun<Test>();
  Trap(-1);
  return true;
}

template <bool (*Test)(char)> bool Parser::SkipOne() {
  if (!IsClassAt<Test>(0))
    return false;
  Next();
  return true;
}

template <bool (*Test)(char)> bool Parser::ParseOne() {
  if (!IsClassAt<Test>(0))
    return false;
  Mark();
  Next();
  Trap(-1);
  return true;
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
  if (!IsAny(set, size))
    return false;
  Mark();
  SkipAny(set, size);
  Trap(-1);
  return true;
}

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
  if (!IsWhitespace())
    return false;
  Mark();
  SkipWhitespace();
  Trap(-1);
  return true;
}

// Composite steps.

bool Parser::Accept(const char* data, int size) {
  if (!Is(data, size))
    return false;
  Mark();
  Next(size);
  Trap(-1);
  return true;
}

bool Parser::SkipNewline() {
  if (!IsNewline())
    return false;
  const char first = *Current();
  Skip();
  const char* second = Current();
  if (second != nullptr && *second != first && Characters::IsNewline(*second))
    Next();
  return true;
}

bool Parser::ParseNewline() {
  if (!IsNewline())
    return false;
  Mark();
  SkipNewline();
  Trap(-1);
  return true;
}

bool Parser::SkipLine() {
  while (!Eof() && !IsNewline())
    Next();
  return SkipNewline();
}

bool Parser::ParseLine() {
  Mark();
  while (!Eof() && !IsNewline())
    Next();
  Trap(-1);
  return SkipNewline();
}

bool Parser::SkipWord() {
  if (!SkipAlpha())
    return false;
  while (Is('-') && IsAlphaAt(1)) {
    Next();
    SkipAlpha();
  }
  return true;
}

bool Parser::ParseWord() {
  if (!IsAlpha())
    return false;
  Mark();
  SkipWord();
  Trap(-1);
  return true;
}

bool Parser::SkipUntil(const char* data, int size) {
  if (Eof() || Is(data, size))
    return false;
  while (!Eof() && !Is(data, size))
    Next();
  return true;
}

bool Parser::ParseUntil(const char* data, int size) {
  if (Eof() || Is(data, size))
    return false;
  Mark();
  SkipUntil(data, size);
  Trap(-1);
  return true;
}

bool Parser::SkipUntilAny(const char* set, int size) {
  if (Eof() || IsAny(set, size))
    return false;
  while (!Eof() && !IsAny(set, size))
    Next();
  return true;
}

bool Parser::SkipUntilAny(const Substring* sets, int count) {
  for (int index = count - 1; index >= 0; --index)
    if (SkipUntilAny(sets[index].Data, sets[index].Size))
      return true;
  return false;
}

bool Parser::ParseUntilAny(const char* set, int size) {
  if (Eof() || IsAny(set, size))
    return false;
  Mark();
  SkipUntilAny(set, size);
  Trap(-1);
  return true;
}

bool Parser::ParseUntilAny(const Substring* sets, int count) {
  for (int index = count - 1; index >= 0; --index)
    if (ParseUntilAny(sets[index].Data, sets[index].Size))
      return true;
  return false;
}

bool Parser::ParseUntil(const Messaging::Callback<bool>& predicate) {
  if (Eof() || predicate.Call())
    return false;
  Mark();
  while (!Eof() && !predicate.Call())
    Next();
  Trap(-1);
  return true;
}

bool Parser::ParseUntil(const Messaging::Callback<bool, Parser&>& predicate) {
  if (Eof() || predicate.Call(*this))
    return false;
  Mark();
  while (!Eof() && !predicate.Call(*this))
    Next();
  Trap(-1);
  return true;
}

bool Parser::ParseQuotes() {
  if (!IsAny("'\""))
    return false;
  const char quote = *Current();
  Next();
  Mark();
  while (!Is(quote)) {
    if (Eof())
      return false;
    Skip();
  }
  Trap(-1);
  Next();
  return true;
}

bool Parser::IsStop(const char* stop, int stopSize) { return stopSize > 0 && Is(stop, stopSize); }

// The end and the stop text are tested before every step, so the step never
// runs at the end, and a group that closes with the last characters of the
// text is complete.
bool Parser::Nested(const char* open, int openSize, const char* close, int closeSize,
                    const char* stop, int stopSize, int depth) {
  if (openSize <= 0 || closeSize <= 0 || !Is(open, openSize))
    return false;
  Mark();
  Next(openSize);
  if (depth < 1) {
    do {
      if (Eof() || IsStop(stop, stopSize))
        return false;
      Skip();
    } while (!Is(close, closeSize));
    Next(closeSize);
  } else {
    int level = 1;
    while (level > 0 && level < depth) {
      if (Eof() || IsStop(stop, stopSize))
        return false;
      if (Is(open, openSize)) {
        Next(openSize);
        ++level;
      } else if (Is(close, closeSize)) {
        Next(closeSize);
        --level;
      } else {
        Skip();
      }
    }
  }
  Trap(-1);
  return true;
}

bool Parser::NestedInner(const char* open, int openSize, const char* close, int closeSize,
                         const char* stop, int stopSize, int depth) {
  if (openSize <= 0 || closeSize <= 0 || !Is(open, openSize))
    return false;
  Next(openSize);
  Mark();
  if (depth < 1) {
    while (!Eof() && !IsStop(stop, stopSize)) {
      Skip();
      if (Is(close, closeSize)) {
        Trap(-1);
        Next(closeSize);
        return true;
      }
    }
    return false;
  }
  int level = 1;
  while (level > 0 && level < depth) {
    if (Eof() || IsStop(stop, stopSize))
      return false;
    if (Is(open, openSize)) {
      Next(openSize);
      ++level;
    } else if (Is(close, closeSize)) {
      if (level == 1)
        Trap(-1);
      Next(closeSize);
      --level;
    } else {
      Skip();
    }
  }
  return true;
}

bool Parser::ParseNested(char open, char close, char stop, int depth) {
  return Nested(&open, 1, &close, 1, &stop, 1, depth);
}

bool Parser::ParseNested(const char* open, const char* close, const char* stop, int depth) {
  return Nested(open, Sequences::Length(open), close, Sequences::Length(close), stop,
                Sequences::Length(stop), depth);
}

bool Parser::ParseNested(const Substring& open, const Substring& close, const Substring& stop,
                         int depth) {
  return Nested(open.Data, open.Size, close.Data, close.Size, stop.Data, stop.Size, depth);
}

bool Parser::ParseNestedInner(char open, char close, char stop, int depth) {
  return NestedInner(&open, 1, &close, 1, &stop, 1, depth);
}

bool Parser::ParseNestedInner(const char* open, const char* close, const char* stop, int depth) {
  return NestedInner(open, Sequences::Length(open), close, Sequences::Length(close), stop,
                     Sequences::Length(stop), depth);
}

bool Parser::ParseNestedInner(const Substring& open, const Substring& close, const Substring& stop,
                              int depth) {
  return NestedInner(open.Data, open.Size, close.Data, close.Size, stop.Data, stop.Size, depth);
}

bool Parser::ParseTerm() {
  return ParseQuoted() || ParseIdentifier() || ParseDigits() || ParseNumber() || ParseAlpha();
}

bool Parser::SkipNumber() {
  bool digits = false;
  if (IsAny("+-"))
    Next();
  if (SkipDigits())
    digits = true;
  if (Is('.') && IsNumericAt(1)) {
    Next();
    SkipDigits();
    digits = true;
  }
  if (!digits || !IsAny("eE") || !(IsAnyAt("+-", 1) || IsNumericAt(1)))
    return digits;
  Next();
  if (IsAny("+-"))
    Next();
  SkipDigits();
  return digits;
}

bool Parser::ParseNumber() {
  Mark();
  SkipNumber();
  Trap(-1);
  return Marked.Size > 0;
}

bool Parser::SkipInteger() {
  if (IsAny("+-"))
    Next();
  if (IsRange('1', '9'))
    return SkipDigits();
  if (Is('0') && IsOctalAt(1))
    return SkipOctal();
  if (Is('0') && IsAnyAt("xX", 1) && IsHexAt(2)) {
    Next(2);
    return SkipHex();
  }
  return false;
}

bool Parser::ParseInteger() {
  Mark();
  SkipInteger();
  Trap(-1);
  return Marked.Size > 0;
}

void StringParser::Assign(const char* data, int size) {
  // Text that the scanner came to own (loaded from an owned token) goes.
  Cursor.Text.Destroy();
  Cursor.Text.Release();
  Cursor.Text.Assign(data, size);
}

} // namespace Sorrel::System
