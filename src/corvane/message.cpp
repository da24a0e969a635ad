#include "corvane/message.h"

#include "corvane/json.h"
#include "corvane/json_parser.h"
#include "corvane/map_link.h"

#include "sorrel/system/console.h"
#include "sorrel/system/startup_order.h"
#include "sorrel/system/stream_transcoder.h"

#include <cstdint>
#include <cstring>
#include <span>

using namespace Sorrel::System;

namespace Corvane::Desktop {

namespace {

using MemberNode = Payload::MemberMap::Node;

// The Value every lookup of a missing member answers, on every thread. Made
// before Sorrel's static objects and destroyed after them.
SORREL_STARTUP(STARTUP_EMPTY_VALUE) const Value Empty;

const Value& EmptyValue() { return Empty; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The node of the name, or null. A payload's members are in exact order,
// in which the name is compared as it stands; a map given another order
// compares through a probe that refers to the name instead of copying it.
MemberNode* Find(Payload::MemberMap& members, const Sequence& name) {
  if (members.Mode() != COMPARE_EXACT) {
    String probe;
    probe.Assign(name.Data, name.Size);
    return FindNode(members, probe);
  }
  for (MemberNode* at = members.Root; at;) {
    const String& key = at->Element().Key.Value();
    const int order = Sequences::Compare(key.Data, key.Size, name.Data, name.Size);
    if (order == 0)
      return at;
    at = MemberNode::Of(order > 0 ? at->Left : at->Right);
  }
  return nullptr;
}

// The member's Value, or the empty one.
const Value& Lookup(Payload::MemberMap& members, const Sequence& name) {
  MemberNode* found = Find(members, name);
  return found ? found->Value().Value.Value() : EmptyValue();
}

// A map's nodes in key order, without the iteration an Iterand would open.
template <typename Node> Node* Following(Node* node) {
  return Sorrel::Structure::TreeNodes<Node>::Successor(node, Sorrel::Structure::WALK_INORDER);
}

// Copies the text to `at` and answers the place after it.
char* Copy(char* at, const char* text, int size) {
  if (size > 0)
    std::memcpy(at, text, static_cast<size_t>(size));
  return at + size;
}

// True when the name is the literal.
template <int N> bool IsName(const Sequence& name, const char (&literal)[N]) {
  return name.Size == N - 1 && std::memcmp(name.Data, literal, N - 1) == 0;
}

// The program's literal of an envelope name, which stand in nearly every
// received message, or null.
const char* EnvelopeName(const Sequence& name) {
  static constexpr const char action[] = "action", correlationId[] = "correlationId",
                              messageId[] = "messageId", payload[] = "payload";
  if (IsName(name, action))
    return action;
  if (IsName(name, correlationId))
    return correlationId;
  if (IsName(name, messageId))
    return messageId;
  return IsName(name, payload) ? payload : nullptr;
}

// The new empty Value of a name that the map does not hold, under a copy
// of the name, or for a literal of the program (`literal`) or an envelope
// name under a key that refers to the literal: those names are set for
// nearly every message.
Value& Added(Payload::MemberMap& members, const Sequence& name, bool literal = false) {
  // The storage comes from the global allocator, which throws rather than
  // answer null.
  Payload::MemberMap::Node* node = members.CreateNode();
  String& key = node->Value().Key.Value();
  if (literal)
    key.Assign(name.Data, name.Size);
  else if (const char* known = EnvelopeName(name))
    key.Assign(known, name.Size);
  else
    key.Construct(name.Data, name.Size);
  LinkNode(members, node);
  return node->Value().Value.Value();
}

// The Value of the name, in its place, or Added.
Value& Slot(Payload::MemberMap& members, const Sequence& name, bool literal = false) {
  if (MemberNode* found = Find(members, name))
    return found->Value().Value.Value();
  return Added(members, name, literal);
}

// A received member other than the action, as JSON.
Value& Received(Value& slot) {
  slot.Kind = VALUE_JSON;
  return slot;
}

// The Value of one of the envelope's names, of the kind given.
template <int N> Value& Envelope(Payload::MemberMap& members, const char (&name)[N], ValueKind kind) {
  Value& slot = Slot(members, Substring(name, N - 1), true);
  slot.Kind = kind;
  return slot;
}

// True when the members, read by JsonParser::Printed, are those of a text
// that Finish would write from them as it stands: a string action among
// them, escaped as a string Value must be, every name after the one
// before it in the map's order, and no white space anywhere.
bool IsWrittenForm(const Sequence& text, std::span<JsonParser::Member> members) {
  // '{' and '}', a ',' between members, and per member its quoted name, ':'
  // and its value.
  long size = members.empty() ? 2 : 1 + static_cast<long>(members.size());
  bool action = false;
  const JsonParser::Member* before = nullptr;
  for (const JsonParser::Member& member : members) {
    const Substring name(member.Name, member.NameSize);
    if (before && Substring(before->Name, before->NameSize).Compare(name, COMPARE_EXACT) >= 0)
      return false;
    before = &member;
    if (IsName(name, "action")) {
      if (member.Value[0] != '"' || !Value::IsEscaped(Substring(member.Value + 1, member.ValueSize - 2)))
        return false;
      action = true;
    }
    size += member.NameSize + member.ValueSize + 3;
  }
  return action && size == text.Size;
}

// True when none of the eight bytes of the word is a control character, a
// quotation mark, a backslash or a byte of a multi-byte sequence: each test
// finds whether any byte is below a bound (or zero, after an exclusive or),
// exactly, since a borrow only starts at a byte that is.
bool IsPlainWord(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101ULL;
  constexpr uint64_t high = ones * 0x80;
  const uint64_t quote = word ^ (ones * '"');
  const uint64_t backslash = word ^ (ones * '\\');
  const uint64_t control = (word - ones * 0x20) & ~word;
  const uint64_t quotes = (quote - ones) & ~quote;
  const uint64_t backslashes = (backslash - ones) & ~backslash;
  return ((word | control | quotes | backslashes) & high) == 0;
}

} // namespace

bool Value::IsEscaped(const Sequence& text) {
  const char* at = text.Data;
  const char* const end = at ? at + text.Size : at;
  while (at < end) {
    if (end - at >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, at, sizeof word);
      if (IsPlainWord(word)) {
        at += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(*at) >= 0x80) {
      // The bytes of multi-byte sequences, which never hold an ASCII byte,
      // so a run of them up to the next ASCII byte holds whole sequences
      // when the text is well-formed.
      const char* const run = at;
      while (at < end && static_cast<unsigned char>(*at) >= 0x80)
        ++at;
      if (!Utf8Transcoder::IsWellFormed(run, static_cast<int>(at - run)))
        return false;
      continue;
    }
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

Value Value::Referring(const Sequence& text, ValueKind kind) {
  Value value;
  value.Kind = kind;
  if (text.Data)
    value.Assign(text.Data, text.Size);
  return value;
}

Value::Value(Payload& payload) : Kind(VALUE_JSON) {
  payload.Construct();
  String::Construct(payload.Data, payload.Size);
}

Payload::Payload(const Payload& other)
    : Disposable(), String(other), Members(other.Members) {
  if (other.IsWritten())
    Written = Data;
  WrittenSize = Written ? Size : -1;
}

Payload& Payload::operator=(const Payload& other) {
  if (this == &other)
    return *this;
  String::operator=(other);
  Written = other.IsWritten() ? Data : nullptr;
  WrittenSize = Written ? Size : -1;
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

Payload& Payload::Set(const String& name, Value&& value) {
  Slot(Members, name) = std::move(value);
  Release();
  return *this;
}

void Payload::Terminate() {
  Written = nullptr;
  String::Terminate();
}

const Value& Payload::operator[](const String& name) { return Lookup(Members, name); }

const Value& Payload::operator[](const char* name) { return Lookup(Members, Substring(name)); }

bool Payload::Construct() {
  if (!IsEmpty())
    return true;
  // Checked and measured first, so that the text is made at its size.
  const int size = Measure();
  if (size < 0)
    return false;
  String text;
  text.Resize(size);
  Put(text.Data);
  String::operator=(std::move(text));
  Written = Data;
  WrittenSize = Size;
  return true;
}

int Payload::Measure() const {
  // '{', then per member its quoted name, ':', its value (quoted for a
  // string) and a ',' or, after the last, the '}'; "{}" for none.
  if (Members.Count == 0)
    return 2;
  int size = 1;
  for (MemberNode* node = Members.FirstNode; node; node = Following(node)) {
    const String& name = node->Value().Key.Value();
    const Value& value = node->Value().Value.Value();
    if (value.Kind == VALUE_STRING && !Value::IsEscaped(value)) {
      SORREL_ERROR("Payload::Construct - Invalid string value for member %s\n", name.Print());
      return -1;
    }
    size += name.Size + value.Size + (value.Kind == VALUE_STRING ? 6 : 4);
  }
  return size;
}

char* Payload::Put(char* at) const {
  *at++ = '{';
  if (Members.Count == 0) {
    *at++ = '}';
    return at;
  }
  for (MemberNode* node = Members.FirstNode; node; node = Following(node)) {
    const String& name = node->Value().Key.Value();
    const Value& value = node->Value().Value.Value();
    *at++ = '"';
    at = Copy(at, name.Data, name.Size);
    *at++ = '"';
    *at++ = ':';
    if (value.Kind == VALUE_STRING)
      *at++ = '"';
    at = Copy(at, value.Data, value.Size);
    if (value.Kind == VALUE_STRING)
      *at++ = '"';
    *at++ = ',';
  }
  at[-1] = '}';
  return at;
}

bool Message::Construct(const String& action, const String& payload, int messageId) {
  Clear();
  if (payload.IsEmpty()) {
    const Substring object("{}", 2);
    return Write(action, &object, messageId);
  }
  if (!JsonParser::Accepts(payload)) {
    // The parse writes where the text fails.
    const Json failure(payload);
    SORREL_ERROR("Message::Construct - Invalid payload: %s\n", payload.Print());
    return false;
  }
  return Write(action, &payload, messageId);
}

bool Message::Construct(const Sequence& text) { return Read(text, nullptr); }

bool Message::Receive(String& text) { return Read(text, &text); }

bool Message::Read(const Sequence& text, String* owner) {
  Clear();
  // Received texts are nearly always compact envelopes, whose members are
  // read as they stand, without a tree; the parser reads any other text.
  JsonParser::Member members[MembersRead];
  const int count = JsonParser::Printed(text, members, MembersRead);
  if (count >= 0) {
    const std::span<JsonParser::Member> read(members, static_cast<size_t>(count));
    if (owner && IsWrittenForm(text, read)) {
      // The text is what Finish would write from its members: it becomes
      // the Message's text, and the members refer to it.
      const char* const from = text.Data;
      if (owner->Allocated > 0)
        String::Acquire(*owner);
      else
        // Characters that are only referred to are not the owner's to give.
        String::Construct(text.Data, text.Size);
      for (const JsonParser::Member& member : read) {
        const Substring name(Data + (member.Name - from), member.NameSize);
        const char* const value = Data + (member.Value - from);
        if (IsName(name, "action"))
          Envelope(Members, "action", VALUE_STRING).Assign(value + 1, member.ValueSize - 2);
        else
          Received(Added(Members, name, true)).Assign(value, member.ValueSize);
      }
      const Value& payload = Lookup(Members, Substring("payload", 7));
      ReadPayload = payload.Data;
      ReadSize = payload.Size;
      Wrote();
      return true;
    }
    Substring action;
    for (const JsonParser::Member& member : read) {
      const Substring name(member.Name, member.NameSize);
      if (IsName(name, "action") && member.Value[0] == '"')
        action.Assign(member.Value + 1, member.ValueSize - 2);
      else
        // The names differ, and the action's is set last.
        Received(Added(Members, name)).String::Construct(member.Value, member.ValueSize);
    }
    Envelope(Members, "action", VALUE_STRING).String::Construct(action.Data, action.Size);
    return Finish();
  }
  Json document(text);
  if (!document.Root)
    return false;
  JsonObject* root = document.Root->AsObject();
  if (!root) {
    SORREL_ERROR("Message::Construct - Message was not an object: %s\n", String(text).Print());
    return false;
  }
  // A printed text is taken over, not copied: the tree goes with the
  // document, and nothing reads the texts below the printed value. The
  // "payload" is printed like any other member, so it is JSON already, and
  // a text without one keeps none, so that the envelope stays JSON.
  String action;
  for (auto* node = root->Members.FirstNode; node; node = Following(node)) {
    const String& name = node->Value().Key.Value();
    JsonValue& value = *node->Value().Value.Value();
    if (name.Is("action") && value.IsString()) {
      action = value.AsString()->Content;
      continue;
    }
    Received(Slot(Members, name)).Acquire(value.Print());
  }
  // The action is a string, empty when the text had none that is one.
  Envelope(Members, "action", VALUE_STRING).Acquire(action);
  return Finish();
}

JsonValue* Message::Body() {
  const Value& payload = Lookup(Members, Substring("payload", 7));
  if (Parsed.Text != payload.Data || Parsed.Size != payload.Size) {
    Parsed.Reset();
    Parsed.Text = payload.Data;
    Parsed.Size = payload.Size;
    if (!payload.IsEmpty()) {
      JsonParser parser;
      Parsed.Root = parser.Parser(payload);
    }
  }
  return Parsed.Root;
}

const Sequence& Message::Printed(JsonValue& value) {
  if (IsRead())
    return value;
  return value.Print();
}

bool Message::IsRead() {
  // A Value the reader took over refers to the text; any assignment to it
  // gives it characters of its own.
  const Value& payload = Lookup(Members, Substring("payload", 7));
  return ReadPayload && payload.Allocated == 0 && payload.Data == ReadPayload &&
         payload.Size == ReadSize;
}

Message::Tree& Message::Tree::operator=(const Tree& other) {
  if (this != &other)
    Reset();
  return *this;
}

Message::Tree::~Tree() { Reset(); }

void Message::Tree::Reset() {
  delete Root;
  Root = nullptr;
  Text = nullptr;
  Size = -1;
}

bool Message::Write(const Sequence& action, const Sequence* payload, int messageId) {
  if (messageId != -1)
    Envelope(Members, "messageId", VALUE_NUMBER).String::Construct(messageId);
  Envelope(Members, "action", VALUE_STRING).String::Construct(action.Data, action.Size);
  if (payload)
    Envelope(Members, "payload", VALUE_JSON).String::Construct(payload->Data, payload->Size);
  return Finish();
}

bool Message::Finish() {
  if (Payload::Construct())
    return true;
  Clear();
  return false;
}

void Message::Clear() {
  Parsed.Reset();
  ReadPayload = nullptr;
  ReadSize = -1;
  Members.Release();
  Release();
}

} // namespace Corvane::Desktop
