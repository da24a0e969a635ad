#pragma once

// The values every request and every received message is carried in.
//
//   Value     one member value as the text that stands for it in JSON, with
//             the kind that says how it is written;
//   Payload   named Values that write themselves as a JSON object, the text
//             kept as a cache of the members;
//   Message   a Payload that is an envelope: "action", "messageId" (the
//             number the runtime's acknowledgement names) and "payload".
//
//   Payload payload;
//   payload.Set("topic", Value(topic)).Set("message", Value(message));
//   if (payload.Construct()) {
//     Message envelope("publish-message", payload, 7);
//     // {"action":"publish-message","messageId":7,"payload":{...}}
//   }
//
// Members are written in ascending name order, compared byte for byte, with
// no white space. A string Value's text is written between quotes as it
// stands, so it must already be escaped as JSON wants it: a text that would
// end its string early or break it (a bare quotation mark, a backslash that
// starts no valid escape, a raw control character), or that is not
// well-formed UTF-8, is refused by Payload::Construct, which then writes
// nothing. No text given as a string can add members of its own.
//
// None of it locks: each belongs to the thread that builds it.

#include "sorrel/structure/map.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane {
class JsonValue;
} // namespace Corvane

namespace Corvane::Desktop {

// How a Value's text is written into JSON.
enum ValueKind : int32_t {
  // As it stands: it is JSON already (an object, array, number, literal or
  // quoted string).
  VALUE_JSON = 0,
  // Between quotation marks; the text is escaped already.
  VALUE_STRING = 1,
  // As it stands: a signed decimal integer.
  VALUE_NUMBER = 2,
};

class Payload;

// A member value: its text as it stands in JSON, without quotes.
class Value : public Sorrel::System::String {
public:
  // How the text is written. (The name hides the identity interface, which
  // is System::Kind in here.)
  ValueKind Kind = VALUE_JSON;

  // Empty; the kind comes with the next assignment.
  Value() = default;
  // A copy of the text, as a string.
  explicit Value(const Sequence& text) : String(text), Kind(VALUE_STRING) {}
  // The decimal text of the number.
  explicit Value(int number) : String(number), Kind(VALUE_NUMBER) {}
  // A copy of the text, of the given kind.
  Value(const Sequence& text, ValueKind kind) : String(text), Kind(kind) {}
  // A Value of the kind that refers to the text instead of copying it: for
  // a request built and sent within one call, whose texts stay unchanged
  // until the envelope is written. A copy of it copies the characters.
  static Value Referring(const Sequence& text, ValueKind kind = VALUE_STRING);
  // The payload's text, written first (Payload::Construct), as JSON: a nested
  // object. Empty when the payload could not be written.
  explicit Value(Payload& payload);
  // A payload must be written before its text is taken.
  Value(const Payload&) = delete;
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() override = default;

  // True when the text can stand between two quotation marks as a JSON
  // string as it is, the rule for VALUE_STRING texts: well-formed UTF-8
  // (which WebSocket text frames must be), no quotation mark of its own, no
  // raw control character, and every backslash the start of a valid escape.
  static bool IsEscaped(const Sequence& text);
};

// Named Values, and the JSON object they write.
class Payload : public Sorrel::System::String {
public:
  using MemberMap = Sorrel::Structure::Map<Sorrel::System::String, Value>;

  // By name, ordered and compared byte for byte.
  MemberMap Members{Sorrel::System::COMPARE_EXACT};

  Payload() = default;
  // The one member.
  Payload(const String& name, const Value& value) { Set(name, value); }
  // The text and every member.
  Payload(const Payload& other);
  Payload& operator=(const Payload& other);
  ~Payload() override = default;

  // Replaces the Value of the name in its place, or adds the pair; then
  // empties the text, so that the next Construct writes it anew. The second
  // form takes the Value over (one that refers to text keeps referring).
  Payload& Set(const String& name, const Value& value);
  Payload& Set(const String& name, Value&& value);

  // The member's Value, or one empty Value shared by the whole program for a
  // missing name.
  const Value& operator[](const String& name);
  // The same for a name given as a C text, which is not copied.
  const Value& operator[](const char* name);

  // Writes the text from the members unless it holds text already: "{}" for
  // no members, else "{", each member as a quoted name, ':' and its Value
  // as its kind says, separated by ',', and "}". False, with the text left
  // empty, after the error line "Payload::Construct - Invalid string value
  // for member %s\n" when a string Value is not escaped as JSON wants it.
  virtual bool Construct();

  // The two steps of Construct, for a writer that puts the text into a
  // buffer of its own. Measure checks every string Value as Construct does
  // (the same error line) and answers the size of the text, or -1; Put
  // writes the text at `at` (room for Measure's size) and answers the place
  // after it. Neither looks at the text the payload holds.
  int Measure() const;
  char* Put(char* at) const;

  // True when the text is the one Construct wrote from the members, not
  // changed since: a writer takes it as JSON without reading it again. Any
  // edit through String's operations ends it (each ends by terminating the
  // text, or moves or resizes it).
  bool IsWritten() const { return Data && Data == Written && Size == WrittenSize; }

  void Terminate() override;

protected:
  // The text is one that Construct would write from the members as they
  // are: IsWritten holds until it changes.
  void Wrote() {
    Written = Data;
    WrittenSize = Size;
  }

private:
  // Where Construct's text stands, and its size.
  const char* Written = nullptr;
  int WrittenSize = -1;
};

// An envelope, to send or received. Its text is written once, when it is
// built, and not changed afterwards.
class Message : public Payload {
public:
  // No members, empty text: the target of the reader.
  Message() = default;
  // The writer, as Construct(action, payload, messageId).
  Message(const String& action, const String& payload, int messageId) {
    Construct(action, payload, messageId);
  }
  // The reader, as Construct(text).
  explicit Message(const Sequence& text) { Construct(text); }
  // The members and the text; the copy reads its payload anew (Body).
  Message(const Message& other) = default;
  Message& operator=(const Message& other) = default;
  ~Message() override = default;

  using Payload::Construct;

  // Writes the envelope of a request: "messageId" (left out for -1),
  // "action" as a string and "payload" as JSON, {} for an empty payload
  // text. False when the payload text is not JSON (after the JSON layer's
  // lines and "Message::Construct - Invalid payload: %s\n" with the text)
  // or when the action is no escaped string text; the Message then has no
  // members and an empty text.
  bool Construct(const String& action, const String& payload, int messageId);

  // Reads a received text: its "action" when that is a string, its
  // "payload" and every other member printed compactly as JSON members; a
  // received "messageId" stays such a member. The envelope is then written
  // as above with message id -1, and without "payload" when the text had
  // none. False when the text is not JSON, or after the line
  // "Message::Construct - Message was not an object: %s\n" with the text
  // when it is no object, or as the writer; then no members, empty text.
  bool Construct(const Sequence& text);
  // Reads a received text as Construct(text) does. A text that is the
  // envelope's written form already (compact, its names in order, the
  // action a string), as the runtime's texts are, becomes the Message's text
  // as it stands: its characters are taken over, `text` is left empty, and
  // the members refer to them. Any other text stays as it was. Either way
  // the text read is one the members write (IsWritten), so that a reader of
  // the envelope takes its members and never reads the text again.
  bool Receive(Sorrel::System::String& text);

  // The "payload" member read into a tree, once: the root, or null when
  // there is no payload or it is no JSON (after the parser's line). The tree
  // refers to the member's text; it is read anew when that text has been
  // replaced (Set), and goes with the next Construct or Receive.
  Corvane::JsonValue* Body();
  // The compact printed form of a value of Body's tree (JsonValue::Print),
  // valid while the tree is. The reader's members are in that form already,
  // and so is every value below them: for a message it read, the value's
  // own text is answered and nothing is printed.
  const Sorrel::System::Sequence& Printed(Corvane::JsonValue& value);

private:
  // The members of a received text read without a tree, at most.
  static constexpr int MembersRead = 8;

  // Body's tree, and where the text it was read from stands; a copy of a
  // Message starts without one.
  struct Tree {
    Corvane::JsonValue* Root = nullptr;
    const char* Text = nullptr;
    int Size = -1;
    Tree() = default;
    Tree(const Tree&) {}
    Tree& operator=(const Tree&);
    ~Tree();
    void Reset();
  };
  Tree Parsed;
  // Where the payload the reader set stands, while it does: its values are
  // printed already.
  const char* ReadPayload = nullptr;
  int ReadSize = -1;

  // Construct(text) and Receive: the reader, taking the characters of
  // `owner` (the text itself, or null) over when it can.
  bool Read(const Sequence& text, Sorrel::System::String* owner);
  // True when the payload member is the one Receive took over.
  bool IsRead();

  // Sets the envelope's members and writes the text; the payload is JSON
  // already, and a null one leaves its member out.
  bool Write(const Sequence& action, const Sequence* payload, int messageId);
  // Writes the text from the members set; on failure, as Clear.
  bool Finish();
  // No members, empty text.
  void Clear();
};

} // namespace Corvane::Desktop
