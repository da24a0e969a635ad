#include "corvane/json_parser.h"

#include "sorrel/system/console.h"

using namespace Sorrel::System;

namespace Corvane {

namespace {

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }
bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

// Counts an array or object open for as long as it lives.
class Level {
public:
  explicit Level(int& depth) : Depth(depth) { ++Depth; }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  ~Level() { --Depth; }

private:
  int& Depth;
};

} // namespace

JsonValue* JsonParser::Parser(const Sequence& text) {
  Assign(text);
  Depth = 0;
  JsonValue* value = ParseValue();
  SkipBlanks();
  if (Here() < End()) {
    SORREL_ERROR("JsonParser::Parser - Failure at line %d column %d.\n", Line(), Column());
    delete value;
    return nullptr;
  }
  return value;
}

void JsonParser::PassTo(const char* to) {
  const char* at = Here();
  while (at < to) {
    const char* run = at;
    while (at < to && !IsLineBreak(*at))
      ++at;
    Cursor.Next(static_cast<int>(at - run));
    if (at == to)
      return;
    // A line break counts once, CR LF and LF CR included.
    const char first = *at++;
    Cursor.Skip();
    if (at < to && IsLineBreak(*at) && *at != first) {
      ++at;
      Cursor.Next();
    }
  }
}

void JsonParser::SkipBlanks() {
  const char* at = Here();
  const char* end = End();
  if (at == end || !IsJsonBlank(*at))
    return;
  while (at < end && IsJsonBlank(*at))
    ++at;
  PassTo(at);
}

bool JsonParser::Begins() const {
  if (Here() == End())
    return false;
  switch (*Here()) {
  case '"':
  case '+':
  case '-':
  case 't':
  case 'f':
  case 'n':
  case '{':
  case '[':
    return true;
  default:
    return IsDecimal(*Here());
  }
}

bool JsonParser::Quoted(Substring& content) {
  const char* start = Here() + 1;
  const char* end = End();
  const char* at = start;
  bool lines = false;
  while (at < end && *at != '"') {
    if (*at == '\\')
      ++at;
    else if (IsLineBreak(*at))
      lines = true;
    if (at < end)
      ++at;
  }
  if (at >= end) {
    PassTo(end);
    return false;
  }
  content.Assign(start, static_cast<int>(at - start));
  if (lines)
    PassTo(at + 1);
  else
    Cursor.Next(static_cast<int>(at + 1 - Here()));
  return true;
}

void JsonParser::Slice(JsonValue& value, const char* start) const {
  value.Assign(start, static_cast<int>(Here() - start));
}

JsonValue* JsonParser::ParseValue() {
  SkipBlanks();
  if (!Begins())
    return nullptr;
  switch (*Here()) {
  case '"':
    return ParseString();
  case 't':
  case 'f':
  case 'n':
    return ParseLiteral();
  case '{':
    return ParseObject();
  case '[':
    return ParseArray();
  default:
    return ParseNumber();
  }
}

JsonString* JsonParser::ParseString() {
  SkipBlanks();
  const char* start = Here();
  Substring content;
  if (!Sees('"') || !Quoted(content))
    return nullptr;
  auto* string = new JsonString(content);
  Slice(*string, start);
  return string;
}

JsonNumber* JsonParser::ParseNumber() {
  SkipBlanks();
  const char* start = Here();
  const char* end = End();
  const char* at = start;
  if (at < end && (*at == '+' || *at == '-'))
    ++at;
  const char* digits = at;
  while (at < end && IsDecimal(*at))
    ++at;
  bool seen = at > digits;
  if (end - at >= 2 && at[0] == '.' && IsDecimal(at[1])) {
    at += 2;
    while (at < end && IsDecimal(*at))
      ++at;
    seen = true;
  }
  if (!seen)
    return nullptr;
  if (end - at >= 2 && (at[0] == 'e' || at[0] == 'E') &&
      (at[1] == '+' || at[1] == '-' || IsDecimal(at[1]))) {
    at += 2;
    while (at < end && IsDecimal(*at))
      ++at;
  }
  auto* number = new JsonNumber(Substring(start, static_cast<int>(at - start)));
  Cursor.Next(static_cast<int>(at - start));
  Slice(*number, start);
  return number;
}

JsonValue* JsonParser::ParseLiteral() {
  SkipBlanks();
  struct Literal {
    const char* Text;
    int Size;
    JsonType Type;
  };
  static constexpr Literal literals[] = {
      {"true", 4, TYPE_TRUE}, {"false", 5, TYPE_FALSE}, {"null", 4, TYPE_NULL}};
  const char* start = Here();
  for (const Literal& literal : literals) {
    if (End() - start < literal.Size || !Sequences::Equals(start, literal.Text, literal.Size))
      continue;
    auto* value = literal.Type == TYPE_NULL ? new JsonValue() : new JsonValue(literal.Type == TYPE_TRUE);
    Cursor.Next(literal.Size);
    Slice(*value, start);
    return value;
  }
  return nullptr;
}

JsonObject* JsonParser::ParseObject() {
  SkipBlanks();
  const char* start = Here();
  if (!Sees('{') || Depth >= Deepest)
    return nullptr;
  Level level(Depth);
  Cursor.Next();
  auto* object = new JsonObject;
  SkipBlanks();
  if (!Sees('}')) {
    do {
      SkipBlanks();
      Substring name;
      if (!Sees('"'))
        break;
      if (!Quoted(name)) {
        delete object;
        return nullptr;
      }
      SkipBlanks();
      if (Sees(':')) {
        Cursor.Next();
        SkipBlanks();
        if (!Begins())
          break;
        JsonValue* value = ParseValue();
        if (!value) {
          delete object;
          return nullptr;
        }
        // The first of two members of one name stays.
        if (!object->Members.Insert(String(name), value))
          delete value;
      }
      SkipBlanks();
    } while (Sees(',') && Cursor.Next());
  }
  if (!Sees('}')) {
    delete object;
    return nullptr;
  }
  Cursor.Next();
  Slice(*object, start);
  return object;
}

JsonArray* JsonParser::ParseArray() {
  SkipBlanks();
  const char* start = Here();
  if (!Sees('[') || Depth >= Deepest)
    return nullptr;
  Level level(Depth);
  Cursor.Next();
  auto* array = new JsonArray;
  SkipBlanks();
  if (!Sees(']')) {
    do {
      SkipBlanks();
      if (!Begins())
        break;
      JsonValue* element = ParseValue();
      if (!element) {
        delete array;
        return nullptr;
      }
      array->Elements.Append(element);
      SkipBlanks();
    } while (Sees(',') && Cursor.Next());
  }
  if (!Sees(']')) {
    delete array;
    return nullptr;
  }
  Cursor.Next();
  Slice(*array, start);
  return array;
}

} // namespace Corvane
