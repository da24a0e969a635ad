#include "corvane/message.h"

#include "corvane/json.h"
#include "corvane/map_link.h"

#include "sorrel/system/console.h"

using namespace Sorrel::System;
using Sorrel::Structure::Iterand;

namespace Corvane::Desktop {

namespace {

using Member = Iterand<Payload::MemberMap::Pair>;

// The Value every lookup of a missing member answers.
const Value& EmptyValue() {
  static const Value empty;
  return empty;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The pair of the name; the probe's key refers to the name instead of
// copying it.
Member Find(Payload::MemberMap& members, const Sequence& name) {
  Payload::MemberMap::Pair probe;
  probe.Key.Value().Assign(name.Data, name.Size);
  return members.Select(probe);
}

// The Value of the name, in its place; a new empty one, under a copy of the
// name, when the name is missing.
Value& Slot(Payload::MemberMap& members, const Sequence& name) {
  if (Member found = Find(members, name))
    return found.Reference().Value.Value();
  // The storage comes from the global allocator, which throws rather than
  // answer null.
  Payload::MemberMap::Node* node = members.CreateNode();
  node->Value().Key.Value().Construct(name.Data, name.Size);
  LinkNode(members, node);
  return node->Value().Value.Value();
}

} // namespace

bool Value::IsEscaped(const Sequence& text) {
  const char* at = text.Data;
  const char* end = at ? at + text.Size : at;
  while (at < end) {
    const unsigned char c = static_cast<unsigned char>(*at++);
    if (c == '"' || c < 0x20)
      return false;
    if (c != '\\')
      continue;
    if (at == end)
      return false;
    switch (*at++) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      break;
    case 'u':
      for (int digit = 0; digit < 4; ++digit)
        if (at == end || !IsHexDigit(*at++))
          return false;
      break;
    default:
      return false;
    }
  }
  return true;
}

Value::Value(Payload& payload) : Kind(VALUE_JSON) {
  payload.Construct();
  String::Construct(payload.Data, payload.Size);
}

Payload::Payload(const Payload& other)
    : Disposable(), String(other), Members(other.Members) {}

Payload& Payload::operator=(const Payload& other) {
  if (this == &other)
    return *this;
  String::operator=(other);
  // Assigning to a map that holds members would merge the two.
  Members.Release();
  Members = other.Members;
  return *this;
}

Payload& Payload::Set(const String& name, const Value& value) {
  Slot(Members, name) = value;
  Release();
  return *this;
}

const Value& Payload::operator[](const String& name) {
  Member found = Find(Members, name);
  return found ? found.Reference().Value.Value() : EmptyValue();
}

bool Payload::Construct() {
  if (!IsEmpty())
    return true;
  if (Members.Count == 0) {
    String::Construct("{}", 2);
    return true;
  }
  // Checked and measured first, so that the text is made at its size.
  int size = 1;
  for (Member member = Members.Forward(); member; member.Next()) {
    const String& name = member.Reference().Key.Value();
    const Value& value = member.Reference().Value.Value();
    if (value.Kind == VALUE_STRING && !Value::IsEscaped(value)) {
      SORREL_ERROR("Payload::Construct - Invalid string value for member %s\n", name.Print());
      return false;
    }
    size += name.Size + value.Size + (value.Kind == VALUE_STRING ? 6 : 4);
  }
  String text;
  text.Allocate(size);
  text.Append('{');
  for (Member member = Members.Forward(); member; member.Next()) {
    if (text.Size > 1)
      text.Append(',');
    const String& name = member.Reference().Key.Value();
    const Value& value = member.Reference().Value.Value();
    text.Append('"').Append(name).Append("\":", 2);
    if (value.Kind == VALUE_STRING)
      text.Append('"').Append(value).Append('"');
    else
      text.Append(value);
  }
  text.Append('}');
  String::operator=(std::move(text));
  return true;
}

bool Message::Construct(const String& action, const String& payload, int messageId) {
  Clear();
  if (payload.IsEmpty()) {
    const Substring object("{}", 2);
    return Write(action, &object, messageId);
  }
  if (!Json(payload).Root) {
    SORREL_ERROR("Message::Construct - Invalid payload: %s\n", payload.Print());
    return false;
  }
  return Write(action, &payload, messageId);
}

bool Message::Construct(const Sequence& text) {
  Clear();
  Json document(text);
  if (!document.Root)
    return false;
  JsonObject* root = document.Root->AsObject();
  if (!root) {
    SORREL_ERROR("Message::Construct - Message was not an object: %s\n", String(text).Print());
    return false;
  }
  String action;
  String payload;
  for (Iterand<JsonObject::MemberMap::Pair> member = root->Members.Forward(); member; member.Next()) {
    const String& name = member.Reference().Key.Value();
    JsonValue& value = *member.Reference().Value.Value();
    // A printed text is taken over, not copied: the tree goes with the
    // document, and nothing reads the texts below the printed value.
    if (name.Is("action") && value.IsString()) {
      action = value.AsString()->Content;
    } else if (name.Is("payload")) {
      payload.Acquire(value.Print());
    } else {
      Value& slot = Slot(Members, name);
      slot.Kind = VALUE_JSON;
      slot.Acquire(value.Print());
    }
  }
  // A received text without a payload keeps none, so that the envelope
  // stays JSON. A payload printed from the parsed tree is JSON already.
  return Write(action, payload.IsEmpty() ? nullptr : &payload, -1);
}

bool Message::Write(const Sequence& action, const Sequence* payload, int messageId) {
  if (messageId != -1)
    Slot(Members, Substring("messageId", 9)) = Value(messageId);
  Slot(Members, Substring("action", 6)) = Value(action);
  if (payload)
    Slot(Members, Substring("payload", 7)) = Value(*payload, VALUE_JSON);
  if (Payload::Construct())
    return true;
  Clear();
  return false;
}

void Message::Clear() {
  Members.Release();
  Release();
}

} // namespace Corvane::Desktop
