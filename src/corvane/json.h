#pragma once

// The adapter's JSON model: a tree of values that are texts themselves.
//
// Every JsonValue is a String whose text is the value as JSON. A tree read
// from a document (a Json, through corvane/json_parser.h) copies nothing:
// each value's text is the slice of the document it was read from, without
// the white space around it, and contents and member names refer to the
// document too. All of it stays valid while the document's text is
// unchanged. Print gives a value a text of its own, its compact printed
// form, and makes the text of every value below it refer to the matching
// slice of that form: those stay valid while the printed value's text is
// unchanged.
//
// The model keeps what it reads as it is written: a string's Content holds
// the characters between the quotes with their escapes undecoded, a number's
// Content the digits as they stand, and printing writes both back unchanged.
// Nothing is escaped or converted.
//
// Ownership: an array owns its elements, an object its member values and a
// Json its Root. Deleting a value deletes everything below it, without
// recursion, however deep the tree.
//
//   Json document(text);
//   if (JsonObject* root = document.Root ? document.Root->AsObject() : nullptr)
//     if (JsonString* action = root->AsString("action"))
//       use(action->Content);
//
// None of it locks: a Json and its tree belong to one thread at a time.

#include "corvane/json_arena.h"

#include "sorrel/generic/variable.h"
#include "sorrel/structure/array.h"
#include "sorrel/structure/map.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane {

// The type code of a JsonValue; each names the class the value is.
enum JsonType : int32_t {
  TYPE_NULL = 0,   // JsonValue: the literal null
  TYPE_TRUE = 1,   // JsonValue: the literal true
  TYPE_FALSE = 2,  // JsonValue: the literal false
  TYPE_STRING = 3, // JsonString
  TYPE_NUMBER = 4, // JsonNumber
  TYPE_ARRAY = 5,  // JsonArray
  TYPE_OBJECT = 6, // JsonObject
};

class JsonValue;
class JsonString;
class JsonNumber;
class JsonArray;
class JsonObject;

} // namespace Corvane

// The nodes of an object's member map, and the block of an array's
// elements, come from where the values come from: while a parse runs, the
// parse's arena, so that a tree of many small containers asks the heap for
// nothing per member or array. Any container of these types may hold and
// free such storage, since the arena tells its pieces by their storage.
template <> struct Sorrel::Structure::Policy::Storage<
    Sorrel::Structure::Mapped<Sorrel::System::String, Corvane::JsonValue*>> {
  static void* Take(size_t size) { return Corvane::JsonArena::Allocate(size); }
  static void Give(void* storage) { Corvane::JsonArena::Free(storage); }
};
template <> struct Sorrel::Structure::Policy::Storage<Corvane::JsonValue*> {
  static void* Take(size_t size) { return Corvane::JsonArena::Allocate(size); }
  static void Give(void* storage) { Corvane::JsonArena::Free(storage); }
  static void* Resize(void* block, size_t kept, size_t size) { return Corvane::JsonArena::Resize(block, kept, size); }
};

namespace Corvane {

class JsonValue : public Sorrel::System::String {
public:
  // What the value is; fixed at construction.
  const JsonType Type;

  // The literal null.
  JsonValue() : JsonValue(TYPE_NULL) {}
  // The literal true or false.
  explicit JsonValue(bool truth) : JsonValue(truth ? TYPE_TRUE : TYPE_FALSE) {}
  // A value owns what lies below it, so it is not copied.
  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;
  ~JsonValue() override = default;

  // Values made while a parse runs come from the parse's arena, the others
  // from the heap (corvane/json_arena.h); either way each is deleted on its
  // own.
  static void* operator new(size_t size) { return JsonArena::Allocate(size); }
  static void operator delete(void* storage) { JsonArena::Free(storage); }

  bool IsNull() const { return Type == TYPE_NULL; }
  bool IsTrue() const { return Type == TYPE_TRUE; }
  bool IsFalse() const { return Type == TYPE_FALSE; }
  bool IsString() const { return Type == TYPE_STRING; }
  bool IsNumber() const { return Type == TYPE_NUMBER; }
  bool IsArray() const { return Type == TYPE_ARRAY; }
  bool IsObject() const { return Type == TYPE_OBJECT; }

  // Typed lookups. Without a name: this value when it is of the type, else
  // null. With a name: the member of that name when this value is an object
  // and the member is of the type, else null.
  JsonString* AsString(const char* name = nullptr);
  JsonNumber* AsNumber(const char* name = nullptr);
  JsonArray* AsArray(const char* name = nullptr);
  JsonObject* AsObject(const char* name = nullptr);

  // The slot of the member of that name when this value is an object. For a
  // missing name, or on any other value, the one slot shared by the whole
  // program that holds null: read it, never write to it.
  JsonValue*& operator[](const char* name);

  using String::Print;
  // Replaces this value's text by its compact printed form: the literals,
  // strings as a quote, the Content up to its first zero byte and a quote
  // (a backslash left last, which would take the quote with it, is not
  // written), numbers as their Content, arrays in order and objects in
  // ascending name order with no white space. Every value below takes the
  // slice of that text that prints it. Nothing else changes. A form longer
  // than String::Largest is not written: after the error line
  // "JsonValue::Print - The printed text would exceed the largest size.\n"
  // this text stays and the values below are left with empty texts.
  JsonValue& Print();

protected:
  explicit JsonValue(JsonType type) : Type(type) {}

  // Deletes the values a container holds, taking the values below each one
  // out first, so that no destructor recurses. The container is left empty.
  static void DeleteBelow(JsonValue& container);
};

// A quoted string.
class JsonString : public JsonValue {
public:
  // The characters between the quotes as they stand in the source: an
  // escape is kept as its backslash and the character after it.
  String Content;

  JsonString() : JsonValue(TYPE_STRING) {}
  // A copy of the content.
  explicit JsonString(const Sequence& content) : JsonValue(TYPE_STRING), Content(content) {}
  ~JsonString() override = default;
};

// A number, kept as written (sign, digits, point, exponent).
class JsonNumber : public JsonValue {
public:
  String Content;

  JsonNumber() : JsonValue(TYPE_NUMBER) {}
  // A copy of the content.
  explicit JsonNumber(const Sequence& content) : JsonValue(TYPE_NUMBER), Content(content) {}
  ~JsonNumber() override = default;
};

// An array; owns its elements, which are never null.
class JsonArray : public JsonValue {
public:
  // In source order.
  Sorrel::Structure::Array<JsonValue*> Elements;

  JsonArray() : JsonValue(TYPE_ARRAY) {}
  // Deletes the elements.
  ~JsonArray() override { DeleteBelow(*this); }
};

// An object; owns its member values, which are never null.
class JsonObject : public JsonValue {
public:
  using MemberMap = Sorrel::Structure::Map<Sorrel::System::String, JsonValue*>;

  // By name, ordered and compared byte for byte: a name occurs once.
  MemberMap Members{Sorrel::System::COMPARE_EXACT};

  JsonObject() : JsonValue(TYPE_OBJECT) {}
  // Deletes the member values.
  ~JsonObject() override { DeleteBelow(*this); }
};

// The arena cuts storage to its own alignment, which must serve every value.
static_assert(alignof(JsonString) <= JsonArena::Alignment && alignof(JsonNumber) <= JsonArena::Alignment &&
              alignof(JsonArray) <= JsonArena::Alignment && alignof(JsonObject) <= JsonArena::Alignment &&
              alignof(JsonObject::MemberMap::Node) <= JsonArena::Alignment);

// A JSON document: its text, and the tree parsed from it.
class Json : public Sorrel::System::String {
public:
  // The tree of the text, owned; null when the text is empty or not JSON.
  // Its values refer to this text: they, and pointers into the tree, are
  // valid until the text changes (another Construct, any edit of the
  // String) or the Json goes.
  JsonValue* Root = nullptr;

  Json() = default;
  // Copies the text and parses it, as Construct.
  Json(const char* data, int size) { Construct(data, size); }
  explicit Json(const Sequence& text) { Construct(text.Data, text.Size); }
  Json(const Json&) = delete;
  Json& operator=(const Json&) = delete;
  ~Json() override { delete Root; }

  // Deletes the tree, takes a copy of the characters as the text and parses
  // it into a new Root (corvane/json_parser.h). A failure leaves Root null
  // after the parser's line and one of its own: "Json::Construct - Empty
  // JSON, nothing to parse.\n" for an empty text, else "Json::Construct -
  // Invalid JSON line: %d, column: %d, char: '%s', data: '%s'" (no line
  // feed) with the line and column where the parse stopped, the character
  // there, and the text from 5 characters before it, at most 10 characters
  // and never past either end.
  Json& Construct(const char* data, int size);
  Json& Construct(const Sequence& text) { return Construct(text.Data, text.Size); }
};

} // namespace Corvane
