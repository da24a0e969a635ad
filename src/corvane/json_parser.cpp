#include "corvane/json_parser.h"

#include "corvane/map_link.h"

#include "sorrel/system/console.h"

#include <cstring>
#include <initializer_list>

using namespace Sorrel::System;

namespace Corvane {

namespace {

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }
bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

// A set of characters that matter inside a string.
struct Specials {
  constexpr Specials(std::initializer_list<unsigned char> characters) {
    for (unsigned char c : characters)
      Is[c] = true;
  }
  bool Is[256] = {};
};
// For the parser: the closing quote, the backslash that takes the next
// character along, and the line breaks that the line count needs.
constexpr Specials InString{'"', '\\', '\n', '\r'};
// For a string in its printed form: the closing quote, the backslash, and
// the zero byte at which a print would stop.
constexpr Specials InPrinted{'"', '\\', '\0'};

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

// True when a value begins at `at`: what it is follows from its first
// character.
bool BeginsValue(const char* at, const char* end) {
  if (at == end)
    return false;
  switch (*at) {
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
    return IsDecimal(*at);
  }
}

// The closing quote of the string whose opening quote is before `at`, or
// `end`; `lines` tells whether a line break stands before it.
const char* ClosingQuote(const char* at, const char* end, bool& lines) {
  lines = false;
  for (;;) {
    while (at < end && !InString.Is[static_cast<unsigned char>(*at)])
      ++at;
    if (at == end || *at == '"')
      return at;
    if (*at == '\\')
      ++at;
    else
      lines = true;
    if (at < end)
      ++at;
  }
}

// The end of the number that starts at `at`, or null when it holds no digit.
const char* NumberEnd(const char* at, const char* end) {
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
  return at;
}

// Makes a String made empty refer to (data, size): what String::Assign does
// for it, without the checks of an owned buffer that it cannot have. The
// parser does this for every value it makes, and for every content and name.
void Refer(String& text, const char* data, int size) {
  text.Data = const_cast<char*>(data);
  text.Size = size;
}

// Gives the object the member, unless it holds one of that name: the first
// stays and the value is deleted. The name refers to the parsed text from a
// fresh node, so nothing is copied.
void Adopt(JsonObject& object, const Substring& name, JsonValue* value) {
  JsonObject::MemberMap& members = object.Members;
  JsonObject::MemberMap::Node* node = members.CreateNode();
  if (!node) {
    delete value;
    return;
  }
  Refer(node->Value().Key.Value(), name.Data, name.Size);
  node->Value().Value.Value() = value;
  if (LinkNode(members, node))
    return;
  members.DestroyNode(node);
  delete value;
}

// A bare pointer over a text, with the steps the walks below share.
class Walk {
public:
  Walk(const char* at, const char* end) : At(at), End(end) {}

protected:
  bool Sees(char character) const { return At < End && *At == character; }
  // Steps over the character when it stands at the pointer.
  bool Pass(char character) {
    if (!Sees(character))
      return false;
    ++At;
    return true;
  }
  void Blanks() {
    while (At < End && IsJsonBlank(*At))
      ++At;
  }
  bool Begins() const { return BeginsValue(At, End); }

  bool Number() {
    const char* end = NumberEnd(At, End);
    if (!end)
      return false;
    At = end;
    return true;
  }

  // At 't', 'f' or 'n': the literal that begins so.
  bool Literal() {
    switch (*At) {
    case 't':
      return Literal("true", 4);
    case 'f':
      return Literal("false", 5);
    default:
      return Literal("null", 4);
    }
  }

  const char* At;
  const char* End;

private:
  bool Literal(const char* text, int size) {
    if (End - At < size || !Sequences::Equals(At, text, size))
      return false;
    At += size;
    return true;
  }
};

// The grammar of the parser below, walked with a bare pointer: each step
// answers whether the parse step of the same name would answer a value, and
// leaves the pointer where that step leaves the cursor. A failed step fails
// the whole text there, as it does in the parser, so nothing is undone.
class Syntax : public Walk {
public:
  using Walk::Walk;

  bool Whole() {
    Blanks();
    const bool value = Begins() && Value();
    Blanks();
    return value && At == End;
  }

private:
  // At a character where a value begins.
  bool Value() {
    switch (*At) {
    case '"':
      return Quoted();
    case 't':
    case 'f':
    case 'n':
      return Literal();
    case '{':
      return Container(true);
    case '[':
      return Container(false);
    default:
      return Number();
    }
  }

  // At the opening quote.
  bool Quoted() {
    bool lines = false;
    const char* quote = ClosingQuote(At + 1, End, lines);
    if (quote == End)
      return false;
    At = quote + 1;
    return true;
  }

  // What reading one entry of an array or object found.
  enum Entry { READ, MISSING, FAILED };

  // At '{' (an object) or '[' (an array): its entries, separated by commas,
  // up to its closing character. A missing entry ends the list.
  bool Container(bool object) {
    if (Depth >= JsonParser::Deepest)
      return false;
    Level level(Depth);
    const char close = object ? '}' : ']';
    ++At;
    Blanks();
    if (!Sees(close)) {
      do {
        Blanks();
        const Entry entry = object ? Member() : Element();
        if (entry == FAILED)
          return false;
        if (entry == MISSING)
          break;
        Blanks();
      } while (Pass(','));
    }
    return Pass(close);
  }

  Entry Element() {
    if (!Begins())
      return MISSING;
    return Value() ? READ : FAILED;
  }

  // A name without a colon is read, and dropped by the parser.
  Entry Member() {
    if (!Sees('"'))
      return MISSING;
    if (!Quoted())
      return FAILED;
    Blanks();
    if (!Pass(':'))
      return READ;
    Blanks();
    return Element();
  }

  int Depth = 0;
};

// Reads values that stand in their printed form, with a bare pointer: each
// step answers whether the value at the pointer is one and leaves the
// pointer after it. Containers deeper than Nested are left to the parser,
// so the steps' recursion stays shallow.
class PrintedForm : public Walk {
public:
  using Walk::Walk;

  int Members(JsonParser::Member* members, int capacity) {
    Blanks();
    if (!Pass('{'))
      return -1;
    Blanks();
    if (Pass('}'))
      return Ends() ? 0 : -1;
    for (int count = 0; count < capacity;) {
      JsonParser::Member& member = members[count];
      if (!Name(member.Name, member.NameSize))
        return -1;
      // The parser keeps the first of a name given twice.
      for (int before = 0; before < count; ++before)
        if (Sequences::Equals(members[before].Name, members[before].NameSize, member.Name, member.NameSize))
          return -1;
      Blanks();
      if (!Pass(':'))
        return -1;
      Blanks();
      const char* value = At;
      if (!Value(1))
        return -1;
      member.Value = value;
      member.ValueSize = static_cast<int>(At - value);
      ++count;
      Blanks();
      if (Pass('}'))
        return Ends() ? count : -1;
      if (!Pass(','))
        return -1;
      Blanks();
    }
    return -1;
  }

private:
  static constexpr int Nested = 32;

  bool Ends() {
    Blanks();
    return At == End;
  }

  bool Value(int depth) {
    if (At == End)
      return false;
    switch (*At) {
    case '"':
      return Quoted();
    case 't':
    case 'f':
    case 'n':
      return Literal();
    case '{':
      return depth < Nested && Object(depth + 1);
    case '[':
      return depth < Nested && Array(depth + 1);
    default:
      // No value begins at a character a number may not start with.
      return Begins() && Number();
    }
  }

  // A string printed as it stands: without a zero byte, at which the print
  // would stop. A closing quote always follows an even run of backslashes,
  // so the print keeps the last one.
  bool Quoted() {
    const char* at = At + 1;
    for (;;) {
      while (at < End && !InPrinted.Is[static_cast<unsigned char>(*at)])
        ++at;
      if (at == End || *at == '\0')
        return false;
      if (*at == '"') {
        At = at + 1;
        return true;
      }
      if (++at == End || *at == '\0')
        return false;
      ++at;
    }
  }

  // A quoted name: the characters between the quotes.
  bool Name(const char*& name, int& size) {
    if (!Sees('"'))
      return false;
    name = At + 1;
    if (!Quoted())
      return false;
    size = static_cast<int>(At - 1 - name);
    return true;
  }

  // Printed in ascending name order, which the map's exact comparison gives.
  bool Object(int depth) {
    ++At;
    if (Pass('}'))
      return true;
    const char* last = nullptr;
    int lastSize = 0;
    for (;;) {
      const char* name = nullptr;
      int size = 0;
      if (!Name(name, size) || !Pass(':') || !Value(depth))
        return false;
      if (last && Sequences::Compare(last, lastSize, name, size) >= 0)
        return false;
      last = name;
      lastSize = size;
      if (Pass('}'))
        return true;
      if (!Pass(','))
        return false;
    }
  }

  bool Array(int depth) {
    ++At;
    if (Pass(']'))
      return true;
    for (;;) {
      if (!Value(depth))
        return false;
      if (Pass(']'))
        return true;
      if (!Pass(','))
        return false;
    }
  }

};

} // namespace

int JsonParser::Printed(const Sequence& text, Member* members, int capacity) {
  const char* data = text.Data;
  return data ? PrintedForm(data, data + text.Size).Members(members, capacity) : -1;
}

bool JsonParser::Accepts(const Sequence& text) {
  const char* data = text.Data;
  return Syntax(data, data ? data + text.Size : data).Whole();
}

JsonValue* JsonParser::Parser(const Sequence& text) {
  const JsonArena::Scope scope;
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

void JsonParser::PassBlanks(const char* at) {
  const char* end = End();
  while (at < end && IsJsonBlank(*at))
    ++at;
  PassTo(at);
}

bool JsonParser::Begins() const { return BeginsValue(Here(), End()); }

bool JsonParser::Quoted(Substring& content) {
  const char* start = Here() + 1;
  const char* end = End();
  bool lines = false;
  const char* at = ClosingQuote(start, end, lines);
  if (at == end) {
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
  Refer(value, start, static_cast<int>(Here() - start));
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
  auto* string = new JsonString;
  Refer(string->Content, content.Data, content.Size);
  Slice(*string, start);
  return string;
}

JsonNumber* JsonParser::ParseNumber() {
  SkipBlanks();
  const char* start = Here();
  const char* at = NumberEnd(start, End());
  if (!at)
    return nullptr;
  auto* number = new JsonNumber;
  Cursor.Next(static_cast<int>(at - start));
  Slice(*number, start);
  Refer(number->Content, number->Data, number->Size);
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
        Adopt(*object, name, value);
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
  // The elements wait in Parsed until the array is closed, so that its own
  // storage is made once, at its size.
  if (!Parsed)
    Parsed.emplace();
  const int first = Parsed->Size;
  bool failed = false;
  SkipBlanks();
  if (!Sees(']')) {
    do {
      SkipBlanks();
      if (!Begins())
        break;
      JsonValue* element = ParseValue();
      if (!element) {
        failed = true;
        break;
      }
      if (Parsed->Size == Parsed->Allocated)
        Parsed->Reallocate(0);
      Parsed->Data[Parsed->Size++] = element;
      SkipBlanks();
    } while (Sees(',') && Cursor.Next());
  }
  JsonArray* array = nullptr;
  if (!failed && Sees(']')) {
    Cursor.Next();
    array = new JsonArray;
    const int count = Parsed->Size - first;
    if (count > 0) {
      Sorrel::Structure::Array<JsonValue*>& elements = array->Elements;
      elements.Reallocate(count);
      std::memcpy(elements.Data, Parsed->Data + first, sizeof(JsonValue*) * static_cast<size_t>(count));
      elements.Size = count;
    }
    Slice(*array, start);
  } else {
    for (int i = first; i < Parsed->Size; ++i)
      delete Parsed->Data[i];
  }
  Parsed->Size = first;
  return array;
}

} // namespace Corvane
