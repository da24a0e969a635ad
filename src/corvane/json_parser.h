#pragma once

// The recursive-descent parser of the JSON model (corvane/json.h).
//
//   JsonParser parser;
//   JsonValue* root = parser.Parser(text);   // the caller owns the tree
//
// Values are read as written: strings keep their escapes (a backslash takes
// the character after it, whatever it is, so "a\\" is complete), numbers
// their digits. Nothing is copied: a value's text is the slice of the parsed
// text it was read from, without the white space around it, and a string's
// or number's Content and a member's name refer to the parsed text as well.
// That text must stay unchanged while the tree is used; printing gives the
// values texts of their own (JsonValue::Print), contents and names stay.
//
// What a value is follows from its first character: '"' a string, '+', '-'
// or a digit a number, 't', 'f' or 'n' a literal, '{' an object, '[' an
// array. A value that begins and then fails fails everything around it, so
// malformed text never reads as some other valid value. Where no value
// begins, there is none: a trailing comma ([1,] and {"a":1,}) ends a list,
// and so does a member name followed by a colon and no value. A member name
// without a colon is dropped, and so is the later value of a name that
// occurs twice.
//
// The leniencies of the format are kept: a number may start with '+' or with
// zeros (+5, 007), a literal is recognised by its first characters (of nullx
// the null is read), and control characters may stand inside strings.
//
// Nesting is bounded: the array or object that would lie deeper than
// Deepest fails, so neither the parse nor anything done later with the tree
// goes deeper than that on the stack.
//
// Position, line and column are those of the string parser underneath
// (Line and Column count from 0; a CR LF is one line break). After a failed
// step the cursor stays where the failure was found; at the end of the text
// for a string that is never closed.

#include "corvane/json.h"

#include "sorrel/system/parser.h"

#include <optional>

namespace Corvane {

class JsonParser : public Sorrel::System::StringParser {
public:
  // The deepest nesting of arrays and objects read; the root is at depth 1.
  static constexpr int Deepest = 512;

  JsonParser() = default;

  // Parses the whole text into one value: the root (owned by the caller) or
  // null. Null with the error line "JsonParser::Parser - Failure at line %d
  // column %d.\n" when characters other than white space stand where the
  // parse stopped; without a line when the text held only white space or
  // ended inside a value.
  JsonValue* Parser(const Sorrel::System::Sequence& text);

  // True exactly when Parser would answer a tree for the text, found by one
  // pass over it that builds nothing and writes no line.
  static bool Accepts(const Sorrel::System::Sequence& text);

  // A member of an object as Printed reads it: the characters between its
  // name's quotes, and its value's text, both in the text read. Plain
  // pointers and sizes, so that an array of them costs nothing to make.
  struct Member {
    const char* Name;
    int NameSize;
    const char* Value;
    int ValueSize;

    Sorrel::System::Substring Named() const { return {Name, NameSize}; }
    Sorrel::System::Substring Text() const { return {Value, ValueSize}; }
    bool IsString() const { return Value[0] == '"'; }
    // The characters between a string value's quotes, escapes as written.
    Sorrel::System::Substring Characters() const { return {Value + 1, ValueSize - 2}; }
  };

  // Reads the members of a text that is one object whose member values are
  // written in their printed form (JsonValue::Print), the common shape of
  // what the runtime sends, into `members`, in source order: white space may
  // stand around the root's names and values, none inside a value; the
  // root's names differ, and the members of an object inside stand in
  // ascending name order, each name once; no string holds a zero byte. Answers their number, every value's
  // text then equal to the member's printed value in the tree the parser
  // would build, and every name to its name there. Answers -1 for any other
  // text, or one with more than `capacity` members, which may still be JSON:
  // the parser reads those. One pass that builds nothing and writes no line.
  static int Printed(const Sorrel::System::Sequence& text, Member* members, int capacity);

  // The steps, each after skipping white space. Each answers a new value
  // (owned by the caller) with the cursor after it, or null.
  JsonValue* ParseValue();
  JsonString* ParseString();
  // Null, with the cursor back where the number would have started, when no
  // digit was read.
  JsonNumber* ParseNumber();
  JsonValue* ParseLiteral();
  JsonObject* ParseObject();
  JsonArray* ParseArray();

private:
  // The steps below that are not inline are hidden, as only the parser's
  // own source calls them: direct calls, not ones through the library's
  // table, several for every value.

  // The cursor's place in the text and the end of the text.
  const char* Here() const { return Cursor.Text.Data ? Cursor.Text.Data + Cursor.Text.Offset : nullptr; }
  const char* End() const { return Cursor.Text.Data ? Cursor.Text.Data + Cursor.Text.Size : nullptr; }
  // True when the character at the cursor is `character`.
  bool Sees(char character) const { return Here() < End() && *Here() == character; }
  // Moves the cursor to `to`, counting the line breaks on the way.
  [[gnu::visibility("hidden")]] void PassTo(const char* to);
  // Passes the white space at the cursor. Most steps find none, so that
  // check is made inline, in every step (the compiler would call it).
  [[gnu::always_inline]] void SkipBlanks() {
    const char* at = Here();
    if (at != End() && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
      PassBlanks(at);
  }
  // Passes the run of white space that begins at `at`, the cursor's place.
  [[gnu::visibility("hidden")]] void PassBlanks(const char* at);
  // True when a value begins at the cursor.
  [[gnu::visibility("hidden")]] bool Begins() const;
  // A string's characters between the quotes, the cursor after the closing
  // one; false at the end of the text.
  [[gnu::visibility("hidden")]] bool Quoted(Sorrel::System::Substring& content);
  // Makes `value` refer to the text from `start` up to the cursor.
  [[gnu::visibility("hidden")]] void Slice(JsonValue& value, const char* start) const;

  // Arrays and objects open around the cursor.
  int Depth = 0;
  // The elements read of the arrays open around the cursor, innermost last;
  // made at the first array. Held as constant pointers, a type whose
  // storage is the heap's: kept from parse to parse, the stack must not
  // hold a parse's arena (corvane/json.h takes the storage of JsonValue*
  // there).
  std::optional<Sorrel::Structure::Array<const JsonValue*>> Parsed;
};

} // namespace Corvane
