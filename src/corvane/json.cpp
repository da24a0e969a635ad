#include "corvane/json.h"

#include "corvane/json_parser.h"

#include "sorrel/system/console.h"

#include <cstring>
#include <optional>
#include <utility>

using namespace Sorrel::System;
using Sorrel::Structure::Array;
using Sorrel::Structure::WALK_INORDER;

namespace Corvane {

// A container being printed: where its text starts, how many of its values
// are out, and the object member next. It stands outside the anonymous
// namespace because g++ reports an array of a class with internal linkage as
// used uninitialized inside the array's comparer.
struct JsonPrintFrame {
  JsonValue* Value = nullptr;
  int Start = 0;
  int Index = 0;
  JsonObject::MemberMap::Node* Member = nullptr;
};

namespace {

using MemberNode = JsonObject::MemberMap::Node;
using MemberNodes = JsonObject::MemberMap::Nodes;

// The slot every lookup of a missing member answers; it always holds null.
Sorrel::Generic::Variable<JsonValue*>& NullSlot() {
  static Sorrel::Generic::Variable<JsonValue*> slot;
  return slot;
}

// The value of an optional, made when it is first needed.
template <typename T> T& Opened(std::optional<T>& optional) {
  if (!optional)
    optional.emplace();
  return *optional;
}

JsonObject& ObjectOf(JsonValue& value) { return static_cast<JsonObject&>(value); }
JsonArray& ArrayOf(JsonValue& value) { return static_cast<JsonArray&>(value); }

// True when the container holds any value.
bool HoldsValues(JsonValue& container) {
  if (container.Type == TYPE_ARRAY)
    return ArrayOf(container).Elements.Size > 0;
  return container.Type == TYPE_OBJECT && ObjectOf(container).Members.Count > 0;
}

// Containers this deep below the one being deleted are taken apart by a
// loop instead of by recursion.
constexpr int RecursionLimit = 32;

// Deletes what the container holds and leaves it empty. Containers that hold
// values in turn are emptied first, by recursion down to RecursionLimit, and
// below that they go to `pending` (made on first use) for the caller's loop.
void DeleteValues(JsonValue& container, std::optional<Array<JsonValue*>>& pending, int depth) {
  auto empty = [&](JsonValue*& value) {
    if (!value || !HoldsValues(*value))
      return;
    if (depth < RecursionLimit) {
      DeleteValues(*value, pending, depth + 1);
      return;
    }
    Opened(pending).Append(std::exchange(value, nullptr));
  };
  if (container.Type == TYPE_ARRAY) {
    Array<JsonValue*>& elements = ArrayOf(container).Elements;
    for (int i = 0; i < elements.Size; ++i)
      empty(elements[i]);
    elements.Destroy();
    return;
  }
  JsonObject::MemberMap& members = ObjectOf(container).Members;
  for (MemberNode* node = members.FirstNode; node; node = MemberNodes::Successor(node, WALK_INORDER))
    empty(node->Value().Value.Value());
  members.Destroy();
  members.Release();
}

// The content of a string as printed: up to its first zero byte, and
// without a last backslash that would take the closing quote with it.
int PrintedSize(const String& content) {
  if (content.Size <= 0)
    return 0;
  const void* zero = std::memchr(content.Data, 0, static_cast<size_t>(content.Size));
  int size = zero ? static_cast<int>(static_cast<const char*>(zero) - content.Data) : content.Size;
  int backslashes = 0;
  while (backslashes < size && content.Data[size - 1 - backslashes] == '\\')
    ++backslashes;
  return backslashes % 2 ? size - 1 : size;
}

// Walks the printed form of `root` without recursion and hands it to the
// sink piece by piece: sink.Text(data, size) for each piece, in order, and
// sink.Close(value, start) once a value's last piece is out, with
// sink.Position() as it was before its first one.
template <typename Sink> void Walk(JsonValue& root, Sink& sink) {
  // Made at the first container.
  std::optional<Array<JsonPrintFrame>> open;

  // Prints a value whole, or opens a container.
  auto enter = [&](JsonValue* value) {
    if (!value) {
      sink.Text("null", 4);
      return;
    }
    const int start = sink.Position();
    switch (value->Type) {
    case TYPE_NULL:
      sink.Text("null", 4);
      break;
    case TYPE_TRUE:
      sink.Text("true", 4);
      break;
    case TYPE_FALSE:
      sink.Text("false", 5);
      break;
    case TYPE_STRING: {
      const String& content = static_cast<JsonString*>(value)->Content;
      sink.Text("\"", 1);
      sink.Text(content.Data, PrintedSize(content));
      sink.Text("\"", 1);
      break;
    }
    case TYPE_NUMBER: {
      const String& content = static_cast<JsonNumber*>(value)->Content;
      sink.Text(content.Data, content.Size);
      break;
    }
    case TYPE_ARRAY:
      sink.Text("[", 1);
      Opened(open).Append(JsonPrintFrame{value, start, 0, nullptr});
      return;
    case TYPE_OBJECT:
      sink.Text("{", 1);
      Opened(open).Append(JsonPrintFrame{value, start, 0, ObjectOf(*value).Members.FirstNode});
      return;
    }
    sink.Close(value, start);
  };

  enter(&root);
  while (open && open->Size > 0) {
    JsonPrintFrame& top = (*open)[open->Size - 1];
    JsonValue* container = top.Value;
    if (container->Type == TYPE_ARRAY) {
      Array<JsonValue*>& elements = ArrayOf(*container).Elements;
      if (top.Index < elements.Size) {
        if (top.Index > 0)
          sink.Text(",", 1);
        // Entering may grow `open`, so the frame is done with first.
        JsonValue* element = elements[top.Index++];
        enter(element);
        continue;
      }
    } else if (MemberNode* member = top.Member) {
      if (top.Index++ > 0)
        sink.Text(",", 1);
      top.Member = MemberNodes::Successor(member, WALK_INORDER);
      const String& name = member->Value().Key.Value();
      sink.Text("\"", 1);
      sink.Text(name.Data, name.Size);
      sink.Text("\":", 2);
      enter(member->Value().Value.Value());
      continue;
    }
    const int start = top.Start;
    sink.Text(container->Type == TYPE_ARRAY ? "]" : "}", 1);
    open->Take(open->Size - 1);
    sink.Close(container, start);
  }
}

// Counts the characters of the printed form.
class Measure {
public:
  void Text(const char*, int size) { Size += size; }
  int Position() const { return Size > String::Largest ? String::Largest : static_cast<int>(Size); }
  void Close(JsonValue*, int) {}

  int64_t Size = 0;
};

// Writes the printed form into a buffer of a given capacity, and points
// every value below the root at its own slice of it. What does not fit is
// not written, and Full tells.
class Write {
public:
  Write(JsonValue& root, String& buffer)
      : Root(root), Start(buffer.Data), At(buffer.Data), End(buffer.Data + buffer.Size) {}

  void Text(const char* data, int size) {
    if (Full || size <= 0)
      return;
    if (size > End - At) {
      Full = true;
      return;
    }
    std::memcpy(At, data, static_cast<size_t>(size));
    At += size;
  }
  int Position() const { return static_cast<int>(At - Start); }
  void Close(JsonValue* value, int start) {
    if (!Full && value != &Root)
      value->Assign(Start + start, Position() - start);
  }

  bool Full = false;

private:
  JsonValue& Root;
  char* Start;
  char* At;
  char* End;
};

} // namespace

JsonString* JsonValue::AsString(const char* name) {
  JsonValue* value = name ? (*this)[name] : this;
  return value && value->Type == TYPE_STRING ? static_cast<JsonString*>(value) : nullptr;
}

JsonNumber* JsonValue::AsNumber(const char* name) {
  JsonValue* value = name ? (*this)[name] : this;
  return value && value->Type == TYPE_NUMBER ? static_cast<JsonNumber*>(value) : nullptr;
}

JsonArray* JsonValue::AsArray(const char* name) {
  JsonValue* value = name ? (*this)[name] : this;
  return value && value->Type == TYPE_ARRAY ? static_cast<JsonArray*>(value) : nullptr;
}

JsonObject* JsonValue::AsObject(const char* name) {
  JsonValue* value = name ? (*this)[name] : this;
  return value && value->Type == TYPE_OBJECT ? static_cast<JsonObject*>(value) : nullptr;
}

JsonValue*& JsonValue::operator[](const char* name) {
  if (Type != TYPE_OBJECT || !name)
    return NullSlot().Value();
  // The probe's key refers to the name instead of copying it.
  JsonObject::MemberMap::Pair probe;
  probe.Key.Value().Assign(name, Length(name));
  auto found = ObjectOf(*this).Members.Select(probe);
  return found ? found.Reference().Value.Value() : NullSlot().Value();
}

JsonValue& JsonValue::Print() {
  String printed;
  // A value's printed form is never longer than the text it was read from
  // or printed as before, so one walk writes it. A tree changed since may
  // need more: then the form is measured first.
  if (Size > 0) {
    printed.Resize(Size);
    Write write(*this, printed);
    Walk(*this, write);
    if (!write.Full) {
      printed.Resize(write.Position());
      Acquire(printed);
      return *this;
    }
  }
  Measure measure;
  Walk(*this, measure);
  if (measure.Size > String::Largest) {
    SORREL_ERROR("JsonValue::Print - The printed text would exceed the largest size.\n");
    return *this;
  }
  printed.Resize(static_cast<int>(measure.Size));
  Write write(*this, printed);
  Walk(*this, write);
  Acquire(printed);
  return *this;
}

void JsonValue::DeleteBelow(JsonValue& container) {
  if (!HoldsValues(container))
    return;
  std::optional<Array<JsonValue*>> pending;
  DeleteValues(container, pending, 0);
  while (pending && pending->Size > 0) {
    JsonValue* value = pending->Take(pending->Size - 1);
    DeleteValues(*value, pending, 0);
    delete value;
  }
}

Json& Json::Construct(const char* data, int size) {
  delete Root;
  Root = nullptr;
  String::Construct(data, size);
  JsonParser parser;
  Root = parser.Parser(*this);
  if (Root)
    return *this;
  if (IsEmpty()) {
    SORREL_ERROR("Json::Construct - Empty JSON, nothing to parse.\n");
    return *this;
  }
  const int at = parser.Position();
  const String character(Data + at, at < Size ? 1 : 0);
  const int from = at > 5 ? at - 5 : 0;
  const String context(Data + from, Size - from < 10 ? Size - from : 10);
  SORREL_ERROR("Json::Construct - Invalid JSON line: %d, column: %d, char: '%s', data: '%s'",
               parser.Line(), parser.Column(), character.Print(), context.Print());
  return *this;
}

} // namespace Corvane
