#pragma once

// The cursor parser: the small recursive-descent steps every grammar of the
// system is written with.
//
// A Parser drives a Scanner (sorrel/system/scanner.h), which it does not own,
// and keeps one Token, Marked: after a successful Parse operation it holds the
// accepted text (a view into the scanned text for a StringScanner).
//
//   StringParser parser(text);
//   parser.SkipWhitespace();
//   if (!parser.ParseIdentifier())
//     SORREL_ERROR("Config::Read - Missing name, line %d column %d\n",
//                  parser.Line(), parser.Column());
//   String name(parser.Marked);
//
// Tests (Is...) look without moving; each is false where the character it
// looks at is not in the text, before the first character as well as at or
// past the end. The At forms look `offset` places after the cursor, -1 being
// the previous character.
//
// Runs: each Skip form is false, moving nothing, when the cursor is not on a
// character of its class, and otherwise passes the run and is true. Each
// Parse form does the same between a mark and a trap, so Marked holds the
// run; when it fails, Marked stays as it was. The composite Parse steps mark
// before they know, so a failed one may leave Marked released or partial.
//
// Characters are 8-bit and tested as signed values (sorrel/system/characters.h):
// bytes 128 to 255 are never letters, digits or white space.
//
// Nothing prints but the assertion of IsRange: refusals are false results,
// and the grammar that called writes its own message, with Line and Column.
// A step that fails midway leaves the cursor where it stopped; grammars that
// must back out save the cursor with Store first and restore it with Load.

#include "sorrel/messaging/callback.h"
#include "sorrel/system/scanner.h"

namespace Sorrel::System {

class Reporter;

class Parser {
public:
  // The scanner read from; not owned, never null.
  Scanner* Source;
  // The mark: the text accepted by the last successful Parse operation.
  Token Marked;
  // Where the grammar reports its parse messages (sorrel/system/reporter.h);
  // null when it has none.
  Reporter* Messages = nullptr;

  // Only stores the scanner, which may be constructed after the Parser. The
  // mark starts empty, its counters 0.
  explicit Parser(Scanner* scanner) : Source(scanner) {}
  explicit Parser(Scanner& scanner) : Source(&scanner) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Cursor, forwarded to the scanner.

  // One character or `count`, counting columns.
  bool Next() { return Source->Next(); }
  bool Next(int count) { return Source->Next(count); }
  // One character, counting line breaks.
  bool Skip() { return Source->Skip(); }
  // True when no character is at the cursor.
  bool Eof() { return !Source->Has(0, 1); }
  // Marked begins at the cursor / ends `offset` places after it.
  bool Mark() { return Source->Mark(Marked); }
  bool Trap(int offset) { return Source->Trap(Marked, offset); }
  // The same on the caller's substring or token.
  bool Mark(Substring& substring) { return Source->Mark(substring); }
  bool Mark(Token& token) { return Source->Mark(token); }
  bool Trap(Substring& substring, int offset) { return Source->Trap(substring, offset); }
  bool Trap(Token& token, int offset) { return Source->Trap(token, offset); }
  // `count` characters at the cursor / `offset` places after it, the
  // current character; null when they are not in the text.
  const char* Load(int count) { return Source->Load(count); }
  const char* At(int offset, int count) { return Source->Load(offset, count); }
  const char* Current() { return Source->Load(); }
  // Restore / save the scanner's text and cursor.
  bool Load(Token& token) { return Source->Load(token); }
  bool Store(Token& token) { return Source->Store(token); }
  int Position() { return Source->Position(); }
  int Line() { return Source->Line(); }
  int Column() { return Source->Column(); }

  // Tests at the cursor.

  // The next characters equal the text byte for byte. An empty text fails
  // the comparison's assertion.
  bool Is(const char* text);
  bool Is(const char* data, int size) { return IsAt(data, size, 0); }
  bool Is(const Sequence& sequence) { return IsAt(sequence.Data, sequence.Size, 0); }
  bool Is(char character) { return IsAt(character, 0); }
  bool IsAt(const char* text, int offset);
  bool IsAt(const char* data, int size, int offset);
  bool IsAt(const Sequence& sequence, int offset) {
    return IsAt(sequence.Data, sequence.Size, offset);
  }
  bool IsAt(char character, int offset);
  // The same with 'A'..'Z' folded to lower case.
  bool IsCaseless(const char* text) { return IsCaselessAt(text, 0); }
  bool IsCaseless(const char* data, int size) { return IsCaselessAt(data, size, 0); }
  bool IsCaseless(const Sequence& sequence) {
    return IsCaselessAt(sequence.Data, sequence.Size, 0);
  }
  bool IsCaseless(char character) { return IsCaselessAt(character, 0); }
  bool IsCaselessAt(const char* text, int offset);
  bool IsCaselessAt(const char* data, int size, int offset);
  bool IsCaselessAt(const Sequence& sequence, int offset) {
    return IsCaselessAt(sequence.Data, sequence.Size, offset);
  }
  bool IsCaselessAt(char character, int offset);
  // The character is one of the set (zero-terminated, or data and size).
  bool IsAny(const char* set) { return IsAnyAt(set, 0); }
  bool IsAny(const char* set, int size) { return IsAnyAt(set, size, 0); }
  bool IsAnyAt(const char* set, int offset);
  bool IsAnyAt(const char* set, int size, int offset);
  // lower <= character <= upper; asserts "lower < upper" first and tests
  // anyway.
  bool IsRange(char lower, char upper) { return IsRangeAt(lower, upper, 0); }
  bool IsRangeAt(char lower, char upper, int offset);

  // Character classes. Alpha is an ASCII letter, octal '0'..'7'; the others
  // are those of Characters.
  bool IsNumeric() { return IsNumericAt(0); }
  bool IsHex() { return IsHexAt(0); }
  bool IsAlpha() { return IsAlphaAt(0); }
  bool IsAlphanumeric() { return IsAlphanumericAt(0); }
  bool IsOctal() { return IsOctalAt(0); }
  bool IsIdentifier() { return IsIdentifierAt(0); }
  bool IsPunctuation() { return IsPunctuationAt(0); }
  bool IsSymbol() { return IsSymbolAt(0); }
  bool IsSeparator() { return IsSeparatorAt(0); }
  bool IsControl() { return IsControlAt(0); }
  bool IsWhitespace() { return IsWhitespaceAt(0); }
  bool IsNewline() { return IsNewlineAt(0); }
  bool IsNumericAt(int offset);
  bool IsHexAt(int offset);
  bool IsAlphaAt(int offset);
  bool IsAlphanumericAt(int offset);
  bool IsOctalAt(int offset);
  bool IsIdentifierAt(int offset);
  bool IsPunctuationAt(int offset);
  bool IsSymbolAt(int offset);
  bool IsSeparatorAt(int offset);
  bool IsControlAt(int offset);
  bool IsWhitespaceAt(int offset);
  bool IsNewlineAt(int offset);

  // Runs, passed with Next.

  bool SkipAlpha();
  bool ParseAlpha();
  bool SkipDigits();
  bool ParseDigits();
  bool SkipHex();
  bool ParseHex();
  bool SkipOctal();
  bool ParseOctal();
  bool SkipIdentifier();
  bool ParseIdentifier();
  bool SkipPunctuation();
  bool ParsePunctuation();
  // Exactly one character, not a run.
  bool SkipSymbol();
  bool ParseSymbol();
  // Exactly one tab or ','.
  bool SkipSeparator();
  bool ParseSeparator();
  // Characters of the set.
  bool SkipAny(const char* set, int size);
  bool ParseAny(const char* set, int size);
  // The sets are tried from the last to the first; the first that succeeds
  // decides.
  bool ParseAny(const Substring* sets, int count);
  // White space, passed with Skip so that line breaks count.
  bool SkipWhitespace();
  bool ParseWhitespace();

  // Composite steps.

  // When Is matches the text: Marked holds it and the cursor is after it.
  bool Accept(const char* data, int size);
  bool Accept(const Sequence& sequence) { return Accept(sequence.Data, sequence.Size); }

  // One line break: CR, LF, CR LF or LF CR (one line counted). Of CR CR and
  // LF LF only the first is passed.
  bool SkipNewline();
  bool ParseNewline();
  // To the end of the line and over its break; false when the text ends
  // without one. ParseLine marks the line without its break.
  bool SkipLine();
  bool ParseLine();
  // Letters, and further letter runs joined by single '-'.
  bool SkipWord();
  bool ParseWord();

  // Up to, not over, the first place where the text matches, or to the end
  // (still true). False at the end or when the text already matches.
  bool SkipUntil(const char* data, int size);
  bool SkipUntil(const Sequence& sequence) { return SkipUntil(sequence.Data, sequence.Size); }
  bool ParseUntil(const char* data, int size);
  bool ParseUntil(const Sequence& sequence) { return ParseUntil(sequence.Data, sequence.Size); }
  // The same up to a character of the set. The list forms try the sets from
  // the last to the first; the first that succeeds decides.
  bool SkipUntilAny(const char* set, int size);
  bool SkipUntilAny(const Substring* sets, int count);
  bool ParseUntilAny(const char* set, int size);
  bool ParseUntilAny(const Substring* sets, int count);
  // The same up to where the predicate holds.
  bool ParseUntil(const Messaging::Callback<bool>& predicate);
  bool ParseUntil(const Messaging::Callback<bool, Parser&>& predicate);

  // Text between matching single or double quotes, without them, into
  // Marked; the cursor ends after the closing quote. No escapes; line breaks
  // inside are counted. False when the text ends first.
  bool ParseQuotes();
  bool ParseQuoted() { return ParseQuotes(); }

  // A group from the opening to the closing text, delimiters included in
  // Marked; false at the end of the text or at the stop text (an empty stop
  // text stops nothing). With a depth of 1 or more, nested openings count:
  // the group ends when the level is back to 0 or reaches the depth. With a
  // depth below 1 nothing nests, and the first character after the opening
  // text is always passed, so "()" is refused. A group closed by the last
  // characters of the text is accepted.
  bool ParseNested(char open, char close, char stop, int depth);
  bool ParseNested(const char* open, const char* close, const char* stop, int depth);
  bool ParseNested(const Substring& open, const Substring& close, const Substring& stop, int depth);
  // The same with the delimiters left out of Marked. When the level reaches
  // the depth first, Marked holds no characters.
  bool ParseNestedInner(char open, char close, char stop, int depth);
  bool ParseNestedInner(const char* open, const char* close, const char* stop, int depth);
  bool ParseNestedInner(const Substring& open, const Substring& close, const Substring& stop,
                        int depth);

  // ParseQuoted, ParseIdentifier, ParseDigits, ParseNumber or ParseAlpha,
  // the first that succeeds.
  bool ParseTerm();

  // An optional sign, digits, a fraction ('.' and at least one digit), and
  // an exponent when digits came before and 'e' is followed by a sign or a
  // digit. SkipNumber answers whether a digit was seen; ParseNumber whether
  // anything was marked, so a lone sign, and "1e+" before a non-digit, are
  // numbers to it.
  bool SkipNumber();
  bool ParseNumber();
  // An optional sign, then a decimal number starting 1..9, an octal one
  // starting 0 and a digit 0..7, or a hexadecimal one starting 0x and a
  // digit. A lone 0 and "08" are not integers; ParseInteger answers whether
  // anything was marked, so a lone sign counts.
  bool SkipInteger();
  bool ParseInteger();

private:
  template <bool (*Test)(char)> bool IsClassAt(int offset);
  template <bool (*Test)(char)> bool SkipRun();
  template <bool (*Test)(char)> bool ParseRun();
  template <bool (*Test)(char)> bool SkipOne();
  template <bool (*Test)(char)> bool ParseOne();
  // Marked holds what the step passes from the cursor.
  template <typename Step> void Span(Step step);
  // The Parse form of a step: false, with Marked as it was, when the step
  // does not apply at the cursor; otherwise Span.
  template <typename Step> bool Capture(bool applies, Step step);
  // Passes characters with Next up to the end or to where the stop holds.
  template <typename Stop> void NextUntil(Stop stop);
  // The Skip and Parse forms of NextUntil: false at the end or where the
  // stop already holds.
  template <typename Stop> bool PassUntil(Stop stop);
  template <typename Stop> bool CaptureUntil(Stop stop);
  bool IsStop(const char* stop, int stopSize);
  bool Nested(const char* open, int openSize, const char* close, int closeSize, const char* stop,
              int stopSize, int depth, bool inner);
};

// A Parser over its own StringScanner. The text is not copied: it must
// outlive the parser, or be replaced first with Assign.
class StringParser : public Parser {
public:
  // Each stands at the first character, at line 0 and column 0.
  StringParser() : Parser(Cursor) {}
  StringParser(const char* data, int size) : Parser(Cursor), Cursor(data, size) {}
  explicit StringParser(const Sequence& sequence) : Parser(Cursor), Cursor(sequence) {}
  explicit StringParser(const char* text) : Parser(Cursor), Cursor(text) {}

  // Scans other text from its start (counters 0); Marked is not touched.
  void Assign(const char* data, int size);
  void Assign(const Sequence& sequence) { Assign(sequence.Data, sequence.Size); }

  StringScanner Cursor;
};

} // namespace Sorrel::System
