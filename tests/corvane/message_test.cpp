/*
 * Checks the JSON text that Payload and Message build from their members, and how Message turns a
 * text back into members. The Payload tests call Set and then Construct, and compare the object's
 * own text, since both types can be read as a String. The Message tests go both ways: from action,
 * payload and id to an envelope, and from a received text through Construct or Receive to the
 * members. The refusal tests hold an ErrorCapture around the calls, so the exact log lines count
 * as much as the empty text left behind.
 */
#include "corvane/message.h"

#include "corvane/json.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Corvane;
using namespace Corvane::Desktop;
using Sorrel::System::String;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::Text;

namespace {

// Constructs first because Set leaves the text empty, so the call changes its argument. A failed
// Construct is reported without ending the test, and the text is returned all the same.
std::string Written(Payload& payload) {
  EXPECT_TRUE(payload.Construct());
  return Text(payload);
}

} // namespace

TEST(Payload, WritesMembersInNameOrderAsTheirKindsSay) {
  Payload empty;
  // A payload without members still writes an object; an empty text therefore means not yet
  // constructed, or refused.
  EXPECT_EQ(Written(empty), "{}");

  Payload payload;
  // Set in the order b, a, c and written as a, b, c. The kind decides the quoting: the number 1
  // goes bare, the string x gets quotes, and the VALUE_JSON text [1,2] is put in as it stands.
  payload.Set("b", Value(1)).Set("a", Value(String("x"))).Set("c", Value(String("[1,2]"), VALUE_JSON));
  EXPECT_EQ(Written(payload), R"({"a":"x","b":1,"c":[1,2]})");
  // Setting a name again replaces its Value in place and empties the text.
  payload.Set("b", Value(-5));
  EXPECT_EQ(Text(payload), "");
  EXPECT_EQ(payload.Members.Count, 3);
  EXPECT_EQ(Written(payload), R"({"a":"x","b":-5,"c":[1,2]})");

  Payload inner;
  inner.Set("b", Value(String("x"))).Set("a", Value(1));
  // inner has no text yet at this point. Making a Value of it writes it, which is why the next
  // check finds the text without a call of Construct, and the value gets kind VALUE_JSON so that
  // it nests without quotes.
  Payload outer("n", Value(inner));
  EXPECT_EQ(Text(inner), R"({"a":1,"b":"x"})");
  EXPECT_EQ(outer["n"].Kind, VALUE_JSON);
  EXPECT_EQ(Written(outer), R"({"n":{"a":1,"b":"x"}})");

  // A text already written is kept until a member changes.
  outer.Assign("kept", 4);
  // Assign replaced the text alone: n is still a member, yet Construct succeeds and leaves these
  // four characters.
  EXPECT_EQ(Written(outer), "kept");
}

TEST(Payload, LookupsAndCopies) {
  Payload payload;
  payload.Set("topic", Value(String("t")));
  ConsoleCounts counts;
  EXPECT_EQ(Text(payload["topic"]), "t");
  // A miss answers a reference to one shared empty Value; it neither adds a member nor raises an
  // assertion. The address is therefore the same for another name on another payload, even a
  // temporary one.
  const Value& missing = payload["missing"];
  EXPECT_EQ(Text(missing), "");
  EXPECT_EQ(&missing, &Payload()["other"]);
  EXPECT_EQ(counts.Assertions(), 0);

  payload.Construct();
  Payload copy(payload);
  Payload assigned;
  assigned.Set("other", Value(1));
  assigned = payload;
  // Both targets start with the text and the member. Release then drops the text, so that Written
  // has to build it again from the members, which proves that these were copied too. For assigned,
  // the count of 1 also shows that its earlier member is gone.
  for (Payload* target : {&copy, &assigned}) {
    EXPECT_EQ(Text(*target), R"({"topic":"t"})");
    EXPECT_EQ(target->Members.Count, 1);
    target->Release();
    EXPECT_EQ(Written(*target), R"({"topic":"t"})");
  }
}

TEST(PayloadConcurrency, MissesOnEveryThreadAnswerTheOneEmptyValue) {
  Payload payload;
  const Value* here = &payload["missing"];
  const Value* there = nullptr;
  // The join comes before there is read, so the comparison has no race. An empty Value kept per
  // thread would give a different address here.
  std::thread([&] { there = &payload["other"]; }).join();
  EXPECT_EQ(there, here);
  EXPECT_EQ(Text(*here), "");
}

TEST(Payload, StringValuesMustBeEscapedAlready) {
  const char* const valid[] = {R"(a\"b)", R"(C:\\)", R"(\/\b\f\n\r\t)", R"(\u00e9\uABCD)", "caf\xc3\xa9", "\xf0\x9f\x98\x80", ""};
  for (const char* text : valid) {
    Payload payload("v", Value(String(text)));
    // The input is expected between the quotes unchanged: Construct checks the escapes but adds
    // none, so a caller has to escape first.
    EXPECT_EQ(Written(payload), std::string(R"({"v":")") + text + "\"}");
  }
  // Then what no WebSocket text frame may carry: a lone continuation byte, a
  // truncated sequence, an overlong form, a surrogate, 0xFF.
  const char* const invalid[] = {R"(x","topic":"evil)", R"(a\q)", "a\\", "line\nbreak", "\t", R"(\u12)", R"(\u12G4)",
                                 "a\x80", "a\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "a\xff" "b"};
  for (const char* text : invalid) {
    ErrorCapture capture;
    Payload payload;
    payload.Set("topic", Value(String("t"))).Set("message", Value(String(text)));
    EXPECT_FALSE(payload.Construct()) << text;
    EXPECT_EQ(Text(payload), "");
    EXPECT_EQ(LogMessages(capture.Text()),
              std::vector<std::string>{"Payload::Construct - Invalid string value for member message\n"});
  }
}

TEST(Message, WritesEnvelopesOfRequests) {
  Payload publish;
  publish.Set("topic", Value(String("t"))).Set("message", Value(String("m")));
  ASSERT_TRUE(publish.Construct());
  Message numbered("publish-message", publish, 7);
  EXPECT_EQ(Text(numbered),
            R"({"action":"publish-message","messageId":7,"payload":{"message":"m","topic":"t"}})");
  // An id of -1 leaves messageId out of the envelope. An empty payload text, as in the next case,
  // is written as {} and not left out.
  Message unnumbered("publish-message", publish, -1);
  EXPECT_EQ(Text(unnumbered), R"({"action":"publish-message","payload":{"message":"m","topic":"t"}})");
  Message empty("get-version", String(), 3);
  EXPECT_EQ(Text(empty), R"({"action":"get-version","messageId":3,"payload":{}})");
  EXPECT_EQ(numbered["messageId"].Kind, VALUE_NUMBER);
  EXPECT_EQ(numbered["action"].Kind, VALUE_STRING);
  EXPECT_EQ(numbered["payload"].Kind, VALUE_JSON);

  // Text given already escaped travels as one JSON string and reads back as
  // it was given.
  const char* const escaped = R"(say \"hi\"\n\\ C:\\)";
  Payload note("message", Value(String(escaped)));
  ASSERT_TRUE(note.Construct());
  Message sent("send-message", note, 1);
  // Content still holds the backslashes after the parse: neither writing the envelope nor reading
  // it adds or removes an escape.
  Json read(sent);
  ASSERT_NE(read.Root, nullptr);
  EXPECT_EQ(Text(read.Root->AsObject("payload")->AsString("message")->Content), escaped);
}

TEST(Message, RefusesPayloadsThatAreNotJsonAndActionsThatAreNoStrings) {
  struct Case {
    const char* Action;
    const char* Payload;
    // The lines one refusal logs, in order. Columns count from 0: the text { ends at column 1, and
    // in {} x the stray x stands at column 3. The last case has a good payload and fails on the
    // bare quote in its action.
    std::vector<std::string> Lines;
  } cases[] = {
      {"publish-message",
       "{",
       {"Json::Construct - Invalid JSON line: 0, column: 1, char: '', data: '{'",
        "Message::Construct - Invalid payload: {\n"}},
      {"publish-message", "{} x",
       {"JsonParser::Parser - Failure at line 0 column 3.\n",
        "Json::Construct - Invalid JSON line: 0, column: 3, char: 'x', data: '{} x'",
        "Message::Construct - Invalid payload: {} x\n"}},
      {"a\"b", "{}", {"Payload::Construct - Invalid string value for member action\n"}},
  };
  for (const Case& c : cases) {
    ErrorCapture capture;
    // The constructor has no result to return, so a refusal shows as an empty text without
    // members. Construct then tries the same input again and logs the same lines, which is why the
    // expected list is doubled.
    Message message(String(c.Action), String(c.Payload), 7);
    EXPECT_EQ(Text(message), "") << c.Payload;
    EXPECT_EQ(message.Members.Count, 0);
    EXPECT_FALSE(message.Construct(String(c.Action), String(c.Payload), 7));
    std::vector<std::string> twice = c.Lines;
    twice.insert(twice.end(), c.Lines.begin(), c.Lines.end());
    EXPECT_EQ(LogMessages(capture.Text()), twice);
  }
}

TEST(Message, ReadsReceivedTextsIntoEnvelopes) {
  // Written is the text after reading: spaces dropped and names in order, inside the payload as
  // well. An action that is missing or no string becomes an empty string, while a missing payload
  // stays missing.
  struct Case {
    const char* Text;
    const char* Written;
  } cases[] = {
      {R"({"payload":{"b":1,"a":2},"action":"ack"})", R"({"action":"ack","payload":{"a":2,"b":1}})"},
      {R"({"action":"ack","correlationId":9,"payload":{"success":true}})",
       R"({"action":"ack","correlationId":9,"payload":{"success":true}})"},
      {R"({"action":"x","messageId":3,"payload":{}})", R"({"action":"x","messageId":3,"payload":{}})"},
      {R"({"action":"ready"})", R"({"action":"ready"})"},
      {R"({"action":5,"payload":[]})", R"({"action":"","payload":[]})"},
      {R"( { "action" : "a" , "payload" : [ 1 , {"k":"v"} ] } )", R"({"action":"a","payload":[1,{"k":"v"}]})"},
      {"{}", R"({"action":""})"},
  };
  for (const Case& c : cases) {
    Message message;
    EXPECT_TRUE(message.Construct(String(c.Text))) << c.Text;
    EXPECT_EQ(Text(message), c.Written);
    EXPECT_NE(Json(message).Root, nullptr) << "the envelope stays JSON";
  }
  Message ack(String(cases[1].Text));
  EXPECT_EQ(ack["action"].Kind, VALUE_STRING);
  EXPECT_EQ(Text(ack["action"]), "ack");
  // A number read from a text is kept as the JSON text 9, unlike the messageId of an envelope
  // built from an action and an id, which has kind VALUE_NUMBER.
  EXPECT_EQ(ack["correlationId"].Kind, VALUE_JSON);
  EXPECT_EQ(Text(ack["correlationId"]), "9");
}

TEST(Message, RefusesReceivedTextsThatAreNoObjects) {
  // The first two texts parse, and it is Message that refuses them for not being objects. In the
  // third the logged data starts at column 5, five characters before the failure at column 10. The
  // raw line break in the fourth gets past the parser and is stopped by the check on string
  // members.
  struct Case {
    const char* Text;
    std::vector<std::string> Lines;
  } cases[] = {
      {"[1]", {"Message::Construct - Message was not an object: [1]\n"}},
      {"\"ack\"", {"Message::Construct - Message was not an object: \"ack\"\n"}},
      {"{\"action\":", {"Json::Construct - Invalid JSON line: 0, column: 10, char: '', data: 'ion\":'"}},
      {"{\"action\":\"a\nb\"}", {"Payload::Construct - Invalid string value for member action\n"}},
  };
  for (const Case& c : cases) {
    ErrorCapture capture;
    Message message;
    // This member shows that a refusal also clears what the message held before.
    message.Set("stale", Value(1));
    EXPECT_FALSE(message.Construct(String(c.Text))) << c.Text;
    EXPECT_EQ(Text(message), "");
    EXPECT_EQ(message.Members.Count, 0);
    EXPECT_EQ(LogMessages(capture.Text()), c.Lines) << c.Text;
  }
}

// The reader takes a text in the envelope's written form over as it stands
// and writes any other as Construct does; either way the envelope is the
// same, and the payload's tree and printed values agree with a fresh parse.
TEST(Message, ReceiveTakesTheWrittenFormOverAndReadsOthersAsConstruct) {
  struct Case {
    const char* Text;
    bool Taken;
  } cases[] = {
      {R"({"action":"process-message","payload":{"message":{"a":[1,"x"]},"topic":"t"}})", true},
      {R"({"action":"ack","correlationId":9,"payload":{"success":true}})", true},
      {R"({"action":"ready"})", true},
      {R"({"payload":{},"action":"ack"})", false},
      {R"({"action":"ack", "payload":{}})", false},
      {R"({"payload":{"b":1, "a":{"d":2,"c":3}},"action":"x"})", false},
      {R"({"action":5,"payload":[]})", false},
      {R"({"action":"a\u0041","payload":{}})", true},
      {"{}", false},
  };
  for (const Case& c : cases) {
    Message constructed{String(c.Text)};
    String text(c.Text);
    Message received;
    ASSERT_TRUE(received.Receive(text)) << c.Text;
    EXPECT_EQ(Text(received), Text(constructed)) << c.Text;
    EXPECT_EQ(text.IsEmpty(), c.Taken) << c.Text;
    EXPECT_EQ(Text(received["action"]), Text(constructed["action"])) << c.Text;
    EXPECT_EQ(received["action"].Kind, VALUE_STRING);
    EXPECT_EQ(Text(received["payload"]), Text(constructed["payload"])) << c.Text;
    JsonValue* body = received.Body();
    EXPECT_EQ(body, received.Body()) << "read once";
    // Without a payload member, as in {"action":"ready"}, Body answers null. A payload of {} is
    // not empty and does get a tree.
    if (constructed["payload"].IsEmpty()) {
      EXPECT_EQ(body, nullptr) << c.Text;
      continue;
    }
    Json fresh(constructed["payload"]);
    ASSERT_NE(body, nullptr) << c.Text;
    EXPECT_EQ(Text(received.Printed(*body)), Text(fresh.Root->Print())) << c.Text;
  }

  // A payload set anew is read anew, and printed from its own tree.
  String text(cases[0].Text);
  Message message;
  ASSERT_TRUE(message.Receive(text));
  // The new text has a space and its names out of order, which tells the two views apart: Printed
  // gives the ordered form from the tree, while the member, and the copy's, keeps the text as it
  // was set.
  message.Set("payload", Value(String(R"({"z":1, "y":2})"), VALUE_JSON));
  JsonValue* body = message.Body();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(Text(message.Printed(*body)), R"({"y":2,"z":1})");
  Message copy(message);
  EXPECT_EQ(Text(copy["payload"]), R"({"z":1, "y":2})");
}

// A payload's text from Construct goes out as it stands; one changed
// afterwards through String's operations is no longer taken as written.
TEST(Payload, KnowsTheTextItWroteUntilItChanges) {
  Payload payload("a", Value(String("x")));
  EXPECT_FALSE(payload.IsWritten());
  ASSERT_TRUE(payload.Construct());
  EXPECT_TRUE(payload.IsWritten());
  const Payload copy(payload);
  EXPECT_TRUE(copy.IsWritten());
  payload.Append('x');
  EXPECT_FALSE(payload.IsWritten());
  Payload same;
  ASSERT_TRUE(same.Construct());
  // {x is as long as the {} it replaces, so comparing lengths alone would miss the change. The
  // qualified name is needed because Payload's own Construct hides String's.
  same.String::Construct("{x", 2);
  EXPECT_FALSE(same.IsWritten());
  payload.Set("b", Value(1));
  EXPECT_FALSE(payload.IsWritten());
  // Set emptied the text, so the x appended earlier is gone and the members alone make up the 15
  // characters.
  ASSERT_TRUE(payload.Construct());
  EXPECT_EQ(Text(payload), R"({"a":"x","b":1})");
  EXPECT_EQ(payload.Measure(), 15);
}

// Plain text is checked several characters at a time: what stands anywhere
// in a long text, at any offset from the start, decides as it does alone.
TEST(Value, EscapedTextIsFoundAtEveryOffsetOfALongText) {
  const struct {
    std::string Part;
    bool Escaped;
  } cases[] = {
      {"", true},          {R"(\")", true},     {"\xc3\xa9", true},    {"\xf0\x9f\x98\x80", true},
      {R"(\u00e9)", true}, {"~\x7f", true},     {"\"", false},         {"\\", false},
      {R"(\q)", false},    {"\x1f", false},     {std::string(1, '\0'), false}, {"\x80", false},
      {"\xe2\x82", false}, {"\xed\xa0\x80", false}, {"\xff", false},
  };
  for (const auto& c : cases)
    for (size_t before = 0; before < 20; ++before) {
      // The part starts at offsets 0 to 19 and the tail shrinks and grows with it: 8 before gives
      // 8 a's, the part and 18 c's. The length is passed on below because one part is a NUL, where
      // a text measured by its terminator would end.
      const std::string text = std::string(before, 'a') + c.Part + std::string(19 - before % 7, 'c');
      EXPECT_EQ(Value::IsEscaped(String(text.data(), static_cast<int>(text.size()))), c.Escaped)
          << before << " " << c.Part;
    }
}
