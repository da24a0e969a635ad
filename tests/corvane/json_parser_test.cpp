#include "corvane/json_parser.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

using namespace Corvane;
using Sorrel::System::String;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::Of;
using Sorrel::Test::Text;

namespace {

const char* const Sample =
    R"({"action":"process-message","payload":{"message":{"now":1413113828910.0,)"
    R"("selection":[{"region":[2,2],"values":["1.48"]}]},"sourceUuid":"grid","topic":"onSelect"}})";

// The seeds, every prefix of them, and, for seeds of at most `edited`
// characters, every text one edit away: a character dropped, or one of the
// alphabet put in its place or before it.
std::vector<std::string> Neighbours(const std::vector<std::string>& seeds, const std::string& alphabet,
                                    size_t edited) {
  std::vector<std::string> texts;
  for (const std::string& seed : seeds) {
    for (size_t size = 0; size <= seed.size(); ++size)
      texts.push_back(seed.substr(0, size));
    if (seed.size() > edited)
      continue;
    for (size_t at = 0; at < seed.size(); ++at) {
      texts.push_back(seed.substr(0, at) + seed.substr(at + 1));
      for (char c : alphabet) {
        texts.push_back(seed.substr(0, at) + c + seed.substr(at + 1));
        texts.push_back(seed.substr(0, at) + c + seed.substr(at));
      }
    }
  }
  return texts;
}

} // namespace

TEST(Json, ParsedTextsPrintCompactInNameOrder) {
  struct Case {
    const char* Text;
    const char* Printed;
  } cases[] = {
      {Sample, Sample},
      {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {R"({"a":1,"a":2})", R"({"a":1})"},
      {"[1,]", "[1]"},
      {R"({"a":1,})", R"({"a":1})"},
      {" 42 ", "42"},
      {R"("a\"b")", R"("a\"b")"},
      {R"({"p":"C:\\","x":1})", R"({"p":"C:\\","x":1})"},
      {"[+5,007,-.5,1e+,2E-3]", "[+5,007,-.5,1e+,2E-3]"},
      {"\t{ \"a\" :\r\n[ true , false , null ] }\n", R"({"a":[true,false,null]})"},
      // A name without a colon is dropped; so is a name whose value is missing.
      {R"({"a" , "b":1})", R"({"b":1})"},
      {R"({"b":1, "a": })", R"({"b":1})"},
      {"[[],{},\"\"]", "[[],{},\"\"]"},
  };
  for (const Case& c : cases) {
    Json document(String(c.Text));
    ASSERT_NE(document.Root, nullptr) << c.Text;
    EXPECT_EQ(Text(document.Root->Print()), c.Printed) << c.Text;
    EXPECT_EQ(Text(document), c.Text) << "printing leaves the document's text alone";
  }
}

// Members are linked into the map's tree by the parser itself: the tree must
// stay one the map's own operations work on, whatever order names come in.
TEST(Json, ManyMembersInAnyOrderFormOneOrderedMap) {
  std::string text = "{";
  std::string printed = "{";
  for (int i = 0; i < 200; ++i) {
    // Every name twice, scrambled; the first of each keeps its value.
    const int n = (i * 37) % 100;
    text += (i ? ",\"m" : "\"m") + std::to_string(100 + n) + "\":" + std::to_string(i);
  }
  text += "}";
  for (int n = 0; n < 100; ++n) {
    const int first = (n * 73) % 100; // 37 * 73 = 1 (mod 100)
    printed += (n ? ",\"m" : "\"m") + std::to_string(100 + n) + "\":" + std::to_string(first);
  }
  printed += "}";
  Json document(String(text.c_str()));
  ASSERT_NE(document.Root, nullptr);
  JsonObject* object = document.Root->AsObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Members.Count, 100);
  for (int n = 0; n < 100; ++n)
    EXPECT_NE(object->AsNumber(("m" + std::to_string(100 + n)).c_str()), nullptr) << n;
  EXPECT_EQ(Text(object->Print()), printed);

  // The map's own insertion and removal go on from the parsed tree.
  object->Members.Insert(String("m099"), new JsonValue());
  object->Members.Insert(String("m200"), new JsonValue(true));
  JsonValue* removed = (*object)["m150"];
  object->Members.Remove(String("m150"));
  delete removed;
  EXPECT_EQ(object->Members.Count, 101);
  const std::string edited = Text(object->Print());
  EXPECT_EQ(edited.rfind("{\"m099\":null,\"m100\":", 0), 0u) << edited;
  EXPECT_NE(edited.find("\"m200\":true}"), std::string::npos) << edited;
  EXPECT_EQ(edited.find("m150"), std::string::npos) << edited;
}

TEST(Json, ValuesKeepTheirSliceOfTheDocument) {
  Json document(String(" [ \"a\\\"b\" , 1.5e3 , {\"k\" : null} ] "));
  JsonArray* array = document.Root->AsArray();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(Text(*array), R"([ "a\"b" , 1.5e3 , {"k" : null} ])");
  EXPECT_TRUE(array->IsWithin(document));
  ASSERT_EQ(array->Elements.Size, 3);
  EXPECT_EQ(Text(array->Elements[0]->AsString()->Content), R"(a\"b)");
  EXPECT_EQ(Text(*array->Elements[0]), R"("a\"b")");
  EXPECT_EQ(Text(array->Elements[1]->AsNumber()->Content), "1.5e3");
  EXPECT_EQ(Text(*array->Elements[2]), R"({"k" : null})");
  EXPECT_TRUE(array->Elements[2]->AsObject()->Members.Select(String("k")).Reference().Value.Value()->IsNull());
}

TEST(Json, TreesChangedSinceTheyWereReadPrintWhole) {
  Json document(String(R"({"a":[1]})"));
  JsonObject* root = document.Root->AsObject();
  root->AsArray("a")->Elements.Append(new JsonNumber(String("22")));
  root->Members.Insert(String("b"), new JsonString(String("longer than the text")));
  EXPECT_EQ(Text(root->Print()), R"({"a":[1,22],"b":"longer than the text"})");
  EXPECT_EQ(Text(*root->AsArray("a")), "[1,22]");
  EXPECT_EQ(Text(document), R"({"a":[1]})");
}

TEST(Json, PrintedFormsPastTheLargestTextAreRefused) {
  // Numbers whose contents refer to one large block add up past the largest
  // String; nothing reads their characters, so the block is never touched.
  constexpr int block = 64 << 20;
  const std::unique_ptr<char[]> digits = std::make_unique_for_overwrite<char[]>(block);
  Json document(String("[1,2]"));
  JsonArray* array = document.Root->AsArray();
  for (int i = 0; i < 33; ++i) {
    auto* number = new JsonNumber;
    number->Content.Assign(digits.get(), block);
    array->Elements.Append(number);
  }
  ErrorCapture capture;
  array->Print();
  EXPECT_EQ(LogMessages(capture.Text()),
            std::vector<std::string>{"JsonValue::Print - The printed text would exceed the largest size.\n"});
  EXPECT_EQ(Text(*array), "[1,2]");
  EXPECT_EQ(Text(*array->Elements[0]), "");
}

TEST(Json, FailuresLeaveNoRootAndSayWhere) {
  struct Case {
    std::string Text;
    std::vector<std::string> Lines;
  } cases[] = {
      {"", {"Json::Construct - Empty JSON, nothing to parse.\n"}},
      {"   ", {"Json::Construct - Invalid JSON line: 0, column: 3, char: '', data: '   '"}},
      {"[,1]",
       {"JsonParser::Parser - Failure at line 0 column 1.\n",
        "Json::Construct - Invalid JSON line: 0, column: 1, char: ',', data: '[,1]'"}},
      {"42 x",
       {"JsonParser::Parser - Failure at line 0 column 3.\n",
        "Json::Construct - Invalid JSON line: 0, column: 3, char: 'x', data: '42 x'"}},
      {R"(["abc)", {R"(Json::Construct - Invalid JSON line: 0, column: 5, char: '', data: '["abc')"}},
      {R"(["a\")", {R"(Json::Construct - Invalid JSON line: 0, column: 5, char: '', data: '["a\"')"}},
      // The inner object fails at '[' and takes the outer one with it.
      {R"({"x":{"a" [1]}})",
       {"JsonParser::Parser - Failure at line 0 column 10.\n",
        R"(Json::Construct - Invalid JSON line: 0, column: 10, char: '[', data: '{"a" [1]}}')"}},
      {R"([1, {"a" ]])",
       {"JsonParser::Parser - Failure at line 0 column 9.\n",
        R"(Json::Construct - Invalid JSON line: 0, column: 9, char: ']', data: '{"a" ]]')"}},
      {"[1,\n2 x, 3, 4, 5, 6]",
       {"JsonParser::Parser - Failure at line 1 column 2.\n",
        "Json::Construct - Invalid JSON line: 1, column: 2, char: 'x', data: '1,\n2 x, 3,'"}},
      {"nullx",
       {"JsonParser::Parser - Failure at line 0 column 4.\n",
        "Json::Construct - Invalid JSON line: 0, column: 4, char: 'x', data: 'nullx'"}},
      {"[tru]",
       {"JsonParser::Parser - Failure at line 0 column 1.\n",
        "Json::Construct - Invalid JSON line: 0, column: 1, char: 't', data: '[tru]'"}},
      {"[-]",
       {"JsonParser::Parser - Failure at line 0 column 1.\n",
        "Json::Construct - Invalid JSON line: 0, column: 1, char: '-', data: '[-]'"}},
      {"1.",
       {"JsonParser::Parser - Failure at line 0 column 1.\n",
        "Json::Construct - Invalid JSON line: 0, column: 1, char: '.', data: '1.'"}},
  };
  for (const Case& c : cases) {
    ErrorCapture capture;
    Json document(Of(c.Text));
    EXPECT_EQ(document.Root, nullptr) << c.Text;
    EXPECT_EQ(LogMessages(capture.Text()), c.Lines) << c.Text;
  }
}

TEST(Json, NestingPastTheDeepestLevelFails) {
  const int deepest = JsonParser::Deepest;
  Json document(Of(std::string(deepest, '[') + std::string(deepest, ']')));
  ASSERT_NE(document.Root, nullptr);
  EXPECT_EQ(document.Root->Print().Size, 2 * deepest);

  struct Case {
    std::string Text;
    int Column;
  } cases[] = {
      {std::string(deepest + 1, '[') + std::string(deepest + 1, ']'), deepest},
      {std::string(100000, '['), deepest},
      {[&] {
         std::string text;
         for (int level = 0; level <= deepest; ++level)
           text += level % 2 ? "[" : "{\"a\":";
         return text;
       }(),
       5 * (deepest / 2) + deepest / 2},
  };
  for (const Case& c : cases) {
    ErrorCapture capture;
    document.Construct(Of(c.Text));
    EXPECT_EQ(document.Root, nullptr);
    const std::vector<std::string> lines = LogMessages(capture.Text());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "JsonParser::Parser - Failure at line 0 column " + std::to_string(c.Column) + ".\n");
  }
}

TEST(JsonParser, StepsAnswerOwnedValuesOverTheCallersText) {
  const String text(" -12.5e+3x");
  JsonParser parser;
  {
    ErrorCapture capture;
    EXPECT_EQ(parser.Parser(text), nullptr);
    EXPECT_EQ(LogMessages(capture.Text()),
              std::vector<std::string>{"JsonParser::Parser - Failure at line 0 column 9.\n"});
  }

  parser.Assign(text);
  EXPECT_EQ(parser.ParseString(), nullptr);
  EXPECT_EQ(parser.ParseObject(), nullptr);
  JsonNumber* number = parser.ParseNumber();
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(Text(number->Content), "-12.5e+3");
  EXPECT_TRUE(number->IsWithin(text));
  EXPECT_EQ(parser.Position(), 9);
  delete number;

  // A sign without digits gives the cursor back.
  const String sign("-x");
  parser.Assign(sign);
  EXPECT_EQ(parser.ParseNumber(), nullptr);
  EXPECT_EQ(parser.Position(), 0);

  const String whole("[1,{\"a\":[]}]");
  JsonValue* root = parser.Parser(whole);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Text(root->Print()), "[1,{\"a\":[]}]");
  delete root;
}

// The check without a tree must refuse exactly what the parser refuses: the
// seeds, every prefix of them, and every text one edit away (a character
// changed, dropped or added) from a small alphabet of the characters the
// grammar turns on.
TEST(JsonParser, AcceptsExactlyWhatItParses) {
  const std::string deep = std::string(JsonParser::Deepest, '[') + std::string(JsonParser::Deepest, ']');
  const std::vector<std::string> seeds = {
      Sample,
      R"({"message":"hello","topic":"bench"})",
      " [1, -2.5e+3, +007, 1e+, .5, true, false, null, \"a\\\"b\\\\\", {}] ",
      R"({"a" , "b":1, "c":, "a":{"d":[]}})",
      "\t{\r\n\"x\ny\": [ ] }\n",
      R"([{"a":[{"b":"\\"}]},[[]],"x",-0.0E-1])",
      "nullx",
      deep,
      "[" + deep + "]",
      std::string(JsonParser::Deepest, '{') + std::string(JsonParser::Deepest, '}'),
      std::string(JsonParser::Deepest - 1, '[') + "{\"a\":[]}" + std::string(JsonParser::Deepest - 1, ']'),
  };
  const std::vector<std::string> texts =
      Neighbours(seeds, std::string("{}[]:,\"\\ .eE+-07tnfx\n\r") + '\0', 200);
  ErrorCapture capture;
  JsonParser parser;
  size_t accepted = 0;
  for (const std::string& text : texts) {
    const String copy(Of(text));
    std::unique_ptr<JsonValue> root(parser.Parser(copy));
    accepted += root != nullptr;
    ASSERT_EQ(JsonParser::Accepts(copy), root != nullptr) << text;
  }
  // Both verdicts were put to the test.
  EXPECT_GT(accepted, texts.size() / 10);
  EXPECT_LT(accepted, texts.size() - texts.size() / 10);
}

// The reading without a tree is taken only for texts whose members stand in
// their printed form; there it must agree with the parser's tree, and it must
// leave every other text to the parser. Checked over the seeds, their
// prefixes and every text one edit away.
TEST(JsonParser, PrintedMembersAreTheTreesPrintedMembers) {
  constexpr int Room = 8;
  const std::vector<std::string> seeds = {
      Sample,
      R"({"action":"ack","correlationId":7,"payload":{"success":true}})",
      R"( { "b" : [1,-2.5e+3,+007,"a\"b\\",{}] , "a":{"x":null,"y":false} } )",
      R"({"action":"x","payload":{"b":1,"a":[{"d":"","c":[]}]}})",
      R"({"a":{"a":1,"aa":2,"b":3},"n":nullx})",
      R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8})",
  };
  const std::vector<std::string> texts =
      Neighbours(seeds, std::string("{}[]:,\"\\ .e+-7tnx\n") + '\0', SIZE_MAX);
  ErrorCapture capture;
  size_t read = 0;
  for (const std::string& text : texts) {
    const String copy(Of(text));
    JsonParser::Member members[Room];
    const int count = JsonParser::Printed(copy, members, Room);
    if (count < 0)
      continue;
    ++read;
    Json document(copy);
    JsonObject* root = document.Root ? document.Root->AsObject() : nullptr;
    ASSERT_NE(root, nullptr) << text;
    ASSERT_EQ(root->Members.Count, count) << text;
    for (const JsonParser::Member& member : std::span(members, static_cast<size_t>(count))) {
      const std::string name(member.Name, static_cast<size_t>(member.NameSize));
      JsonValue* value = (*root)[name.c_str()];
      ASSERT_NE(value, nullptr) << text << " " << name;
      EXPECT_EQ(Text(value->Print()), std::string(member.Value, static_cast<size_t>(member.ValueSize)))
          << text;
    }
  }
  EXPECT_GT(read, texts.size() / 20);

  // The shapes that need printing anew, and a root of more members than
  // there is room for, are the parser's.
  const char* const others[] = {
      R"({"a":{"b":1,"a":2}})", R"({"a":{"b":1,"b":2}})", R"({"a":[1, 2]})", R"({"a":1,"a":2})",
      R"({"a":1,})",           R"({"a"})",               R"([{"a":1}])",    R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9})",
  };
  for (const char* text : others) {
    JsonParser::Member members[Room];
    EXPECT_EQ(JsonParser::Printed(String(text), members, Room), -1) << text;
  }
  const String sample(Sample);
  JsonParser::Member members[Room];
  EXPECT_EQ(JsonParser::Printed(sample, members, Room), 2);
  EXPECT_EQ(std::string(members[1].Name, static_cast<size_t>(members[1].NameSize)), "payload");
}
