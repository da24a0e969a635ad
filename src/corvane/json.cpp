#include "corvane/json.h"

#include "corvane/json_parser.h"
#include "corvane/map_link.h"

#include "sorrel/system/console.h"
#include "sorrel/system/startup_order.h"

#include <cstring>
#include <optional>
#include <typeinfo>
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

// The slot every lookup of a missing member answers, on every thread; it
// always holds null. Made before Sorrel's static objects and destroyed after
// them.
SORREL_STARTUP(STARTUP_JSON_NULL) Sorrel::Generic::Variable<JsonValue*> Null;

Sorrel::Generic::Variable<JsonValue*>& NullSlot() { return Null; }

JsonObject& ObjectOf(JsonValue& value) { return static_cast<JsonObject&>(value); }
JsonArray& ArrayOf(JsonValue& value) { return static_cast<JsonArray&>(value); }

// True when the container holds any value.
bool HoldsValues(JsonValue& container) {
  if (container.Type == TYPE_ARRAY)
    return ArrayOf(container).Elements.Size > 0;
  return container.Type == TYPE_OBJECT && ObjectOf(container).Members.Count > 0;
}

// Containers this deep below the one being deleted or printed are handled
// by a loop over a stack of their own instead of by recursion.
constexpr int RecursionLimit = 32;

// True when deleting the value would do nothing but give its storage back:
// a literal, string or number of exactly the class its type names (a class
// derived from one may hold more), whose texts own no storage, as those of
// every value read from a text. Its destructors would only write to its
// storage once more, for nothing, so the deletion of a tree gives such a
// value's storage back without running them.
bool OwnsNothing(const JsonValue& value) {
  if (value.Allocated > 0)
    return false;
  switch (value.Type) {
  case TYPE_NULL:
  case TYPE_TRUE:
  case TYPE_FALSE:
    return typeid(value) == typeid(JsonValue);
  case TYPE_STRING:
    return typeid(value) == typeid(JsonString) && static_cast<const JsonString&>(value).Content.Allocated <= 0;
  case TYPE_NUMBER:
    return typeid(value) == typeid(JsonNumber) && static_cast<const JsonNumber&>(value).Content.Allocated <= 0;
  default:
    return false;
  }
}

// Deletes what the container holds and leaves it empty, in one pass over
// its values: each is emptied and deleted while it is at hand. Containers
// that hold values in turn are emptied first, by recursion down to
// RecursionLimit, and below that they go to `pending` (made on first use)
// for the caller's loop.
void DeleteValues(JsonValue& container, std::optional<Array<JsonValue*>>& pending, int depth) {
  auto take = [&](JsonValue*& value) {
    if (value && HoldsValues(*value)) {
      if (depth >= RecursionLimit) {
        if (!pending)
          pending.emplace();
        pending->Append(std::exchange(value, nullptr));
        return;
      }
      DeleteValues(*value, pending, depth + 1);
    }
    JsonValue* taken = std::exchange(value, nullptr);
    if (taken && OwnsNothing(*taken))
      JsonArena::Free(taken);
    else
      delete taken;
  };
  if (container.Type == TYPE_ARRAY) {
    Array<JsonValue*>& elements = ArrayOf(container).Elements;
    for (int i = 0; i < elements.Size; ++i)
      take(elements.Data[i]);
    elements.Destroy();
    return;
  }
  JsonObject::MemberMap& members = ObjectOf(container).Members;
  for (MemberNode* node = members.FirstNode; node; node = MemberNodes::Successor(node, WALK_INORDER))
    take(node->Value().Value.Value());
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

// The printed form goes to a sink piece by piece: sink.Text(data, size) for
// each piece, in order, and sink.Close(value, start) once a value's last
// piece is out, with sink.Position() as it was before its first one.

// Prints a leaf whole and closes it, or opens a container and answers true.
template <typename Sink> bool Open(JsonValue* value, int start, Sink& sink) {
  if (!value) {
    sink.Text("null", 4);
    return false;
  }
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
    return true;
  case TYPE_OBJECT:
    sink.Text("{", 1);
    return true;
  }
  sink.Close(value, start);
  return false;
}

// What stands before a container's value at `index`: the comma after the
// one before, and a member's name.
template <typename Sink> void Lead(int index, MemberNode* member, Sink& sink) {
  if (index > 0)
    sink.Text(",", 1);
  if (!member)
    return;
  const String& name = member->Value().Key.Value();
  sink.Text("\"", 1);
  sink.Text(name.Data, name.Size);
  sink.Text("\":", 2);
}

// Closes a container opened at `start`.
template <typename Sink> void Shut(JsonValue* container, int start, Sink& sink) {
  sink.Text(container->Type == TYPE_ARRAY ? "]" : "}", 1);
  sink.Close(container, start);
}

// Prints a container without recursion, its open containers on a stack.
template <typename Sink> void Walk(JsonValue& root, Sink& sink) {
  Array<JsonPrintFrame> open;
  auto enter = [&](JsonValue* value) {
    const int start = sink.Position();
    if (Open(value, start, sink))
      open.Append(JsonPrintFrame{value, start, 0,
                                 value->Type == TYPE_OBJECT ? ObjectOf(*value).Members.FirstNode : nullptr});
  };
  enter(&root);
  while (open.Size > 0) {
    // Entering may grow `open`, so the frame is done with first.
    JsonPrintFrame& top = open[open.Size - 1];
    JsonValue* container = top.Value;
    if (container->Type == TYPE_ARRAY) {
      Array<JsonValue*>& elements = ArrayOf(*container).Elements;
      if (top.Index < elements.Size) {
        Lead(top.Index, nullptr, sink);
        enter(elements[top.Index++]);
        continue;
      }
    } else if (MemberNode* member = top.Member) {
      Lead(top.Index++, member, sink);
      top.Member = MemberNodes::Successor(member, WALK_INORDER);
      enter(member->Value().Value.Value());
      continue;
    }
    const int start = top.Start;
    open.Take(open.Size - 1);
    Shut(container, start, sink);
  }
}

// Prints a value by recursion down to RecursionLimit, and the containers
// below that with Walk.
template <typename Sink> void Visit(JsonValue* value, Sink& sink, int depth) {
  const int start = sink.Position();
  if (depth == RecursionLimit && value && HoldsValues(*value)) {
    Walk(*value, sink);
    return;
  }
  if (!Open(value, start, sink))
    return;
  if (value->Type == TYPE_ARRAY) {
    Array<JsonValue*>& elements = ArrayOf(*value).Elements;
    for (int index = 0; index < elements.Size; ++index) {
      Lead(index, nullptr, sink);
      Visit(elements[index], sink, depth + 1);
    }
  } else {
    int index = 0;
    for (MemberNode* member = ObjectOf(*value).Members.FirstNode; member;
         member = MemberNodes::Successor(member, WALK_INORDER)) {
      Lead(index++, member, sink);
      Visit(member->Value().Value.Value(), sink, depth + 1);
    }
  }
  Shut(value, start, sink);
}

// Counts the characters of the printed form.
class Measure {
public:
  void Text(const char*, int size) { Size += size; }
  int Position() const { return Size > String::Largest ? String::Largest : static_cast<int>(Size); }
  void Close(JsonValue*, int) {}

  int64_t Size = 0;
};

// Empties the text of every value below the root: after a failed print their
// slices would point into a buffer that is gone.
class Forget {
public:
  explicit Forget(JsonValue& root) : Root(root) {}

  void Text(const char*, int) {}
  int Position() const { return 0; }
  void Close(JsonValue* value, int) {
    if (value != &Root)
      value->Assign(nullptr, 0);
  }

private:
  JsonValue& Root;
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
  // The key refers to the name instead of copying it.
  String key;
  key.Assign(name, Length(name));
  MemberNode* found = FindNode(ObjectOf(*this).Members, key);
  return found ? found->Element().Value.Value() : NullSlot().Value();
}

JsonValue& JsonValue::Print() {
  String printed;
  // A value's printed form is never longer than the text it was read from
  // or printed as before, so one walk writes it. A tree changed since may
  // need more: then the form is measured first.
  if (Size > 0) {
    printed.Resize(Size);
    Write write(*this, printed);
    Visit(this, write, 0);
    if (!write.Full) {
      printed.Resize(write.Position());
      Acquire(printed);
      return *this;
    }
  }
  Measure measure;
  Visit(this, measure, 0);
  if (measure.Size > String::Largest) {
    SORREL_ERROR("JsonValue::Print - The printed text would exceed the largest size.\n");
    Forget forget(*this);
    Visit(this, forget, 0);
    return *this;
  }
  printed.Resize(static_cast<int>(measure.Size));
  Write write(*this, printed);
  Visit(this, write, 0);
  Acquire(printed);
  return *this;
}

void JsonValue::DeleteBelow(JsonValue& container) {
  if (!HoldsValues(container))
    return;
  const JsonArena::Batch batch;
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
