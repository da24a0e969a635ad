#include "corvane/json_arena.h"
#include "corvane/json_parser.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Corvane;
using Sorrel::System::String;
using Sorrel::Test::Text;

namespace {

// The value of the member, taken out of the object: the caller owns it.
JsonValue* TakeMember(JsonValue& object, const char* name) {
  JsonValue* value = object[name];
  object.AsObject()->Members.Remove(String(name));
  return value;
}

} // namespace

// A parsed value is deleted on its own: it may outlive the rest of its tree
// and hold values from the heap and from other parses (AddressSanitizer and
// its leak check watch the storage).
TEST(JsonArena, ValuesOutliveTheirTreeAndMixWithOtherValues) {
  const String first(R"({"drop":[4,5],"keep":[1,"two",{"x":3}]})");
  const String second(R"({"more":{"y":[true]}})");
  JsonParser parser;
  JsonValue* root = parser.Parser(first);
  ASSERT_NE(root, nullptr);
  JsonValue* kept = TakeMember(*root, "keep");
  delete root;

  JsonValue* other = parser.Parser(second);
  ASSERT_NE(other, nullptr);
  kept->AsArray()->Elements.Append(TakeMember(*other, "more"));
  kept->AsArray()->Elements.Append(new JsonValue(false));
  delete other;
  EXPECT_EQ(Text(kept->Print()), R"([1,"two",{"x":3},{"y":[true]},false])");
  delete kept;

  // Made with no parse running, and made inside a scope of its own.
  auto* object = new JsonObject;
  {
    JsonArena::Scope scope;
    object->Members.Insert(String("a"), new JsonNumber(String("1")));
  }
  EXPECT_EQ(Text(object->Print()), R"({"a":1})");
  delete object;
}

// A tree whose values come from several parses in turn, with the heap's
// between them, gives each arena back all of its pieces when it is deleted:
// none is freed while one of its pieces lives, and none is left behind.
TEST(JsonArena, ATreeOfValuesFromParsesInTurnGivesEveryArenaItsPieces) {
  const String texts[] = {String(R"({"v":[1,{"a":"b"}]})"), String(R"({"v":{"c":[true,null]}})"),
                          String(R"({"v":"d"})")};
  const char* const printed[] = {R"([1,{"a":"b"}])", R"({"c":[true,null]})", R"("d")"};
  JsonParser parser;
  auto* tree = new JsonArray;
  std::string expected;
  for (int round = 0; round < 100; ++round)
    for (int i = 0; i < 3; ++i) {
      JsonValue* root = parser.Parser(texts[i]);
      ASSERT_NE(root, nullptr);
      tree->Elements.Append(TakeMember(*root, "v"));
      tree->Elements.Append(new JsonValue(round % 2 == 0));
      delete root;
      expected += expected.empty() ? "[" : ",";
      expected += printed[i];
      expected += round % 2 == 0 ? ",true" : ",false";
    }
  EXPECT_EQ(Text(tree->Print()), expected + "]");
  delete tree;
}

// Values of one tree deleted on two threads at once: the last one out frees
// the storage, whichever thread it is on.
TEST(JsonArenaConcurrency, TreesAreDeletedFromTwoThreadsAtOnce) {
  const String text(R"({"a":[1,2,3,{"b":"c"}],"d":{"e":[null,true,false]},"f":"g"})");
  JsonParser parser;
  std::vector<JsonValue*> roots;
  std::vector<JsonValue*> parts;
  for (int i = 0; i < 200; ++i) {
    JsonValue* root = parser.Parser(text);
    ASSERT_NE(root, nullptr);
    parts.push_back(TakeMember(*root, "d"));
    roots.push_back(root);
  }
  std::thread other([&] {
    for (JsonValue* root : roots)
      delete root;
  });
  for (JsonValue* part : parts)
    delete part;
  other.join();
  // This thread's kept storage serves the next parses.
  JsonValue* again = parser.Parser(text);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Text(again->Print()), Text(text));
  delete again;
}
