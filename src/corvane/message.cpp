#include "corvane/message.h"

#include "corvane/json.h"

#include "sorrel/system/console.h"

using namespace Sorrel::System;
using Sorrel::Structure::Iterand;

namespace Corvane::Desktop {

namespace {

// The Value every lookup of a missing member answers.
const Value& EmptyValue() {
  static const Value empty;
  return empty;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True when the text can stand between two quotation marks as a JSON string:
// no quotation mark of its own, no raw control character, and every
// backslash the start of a valid escape.
bool IsEscaped(const Sequence& text) {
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
        if (at == end || !IsHex(*at++))
          return false;
      break;
    default:
      return false;
    }
  }
  return true;
}

} // namespace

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
  Members.Update(name, value);
  Release();
  return *this;
}

const Value& Payload::operator[](const String& name) {
  Iterand<MemberMap::Pair> found = Members.Select(name);
  return found ? found.Reference().Value.Value() : EmptyValue();
}

bool Payload::Construct() {
  if (!IsEmpty())
    return true;
  if (Members.Count == 0) {
    String::Construct("{}", 2);
    return true;
  }
  String text("{", 1);
  for (Iterand<MemberMap::Pair> member = Members.Forward(); member; member.Next()) {
    if (text.Size > 1)
      text.Append(',');
    const String& name = member.Reference().Key.Value();
    const Value& value = member.Reference().Value.Value();
    if (value.Kind == VALUE_STRING && !IsEscaped(value)) {
      SORREL_ERROR("Payload::Construct - Invalid string value for member %s\n", name.Print());
      return false;
    }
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
    if (name.Is("action") && value.IsString())
      action = value.AsString()->Content;
    else if (name.Is("payload"))
      payload = value.Print();
    else
      Set(name, Value(value.Print(), VALUE_JSON));
  }
  // A received text without a payload keeps none, so that the envelope
  // stays JSON.
  return Write(action, payload.IsEmpty() ? nullptr : &payload, -1);
}

bool Message::Write(const Sequence& action, const Sequence* payload, int messageId) {
  if (payload && !Json(*payload).Root) {
    SORREL_ERROR("Message::Construct - Invalid payload: %s\n", String(*payload).Print());
    Clear();
    return false;
  }
  if (messageId != -1)
    Set("messageId", Value(messageId));
  Set("action", Value(action));
  if (payload)
    Set("payload", Value(*payload, VALUE_JSON));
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
