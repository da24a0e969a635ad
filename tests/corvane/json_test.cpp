#include "corvane/json.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace Corvane;
using Sorrel::System::String;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Text;

namespace {

// Adds a member; the object takes the value over.
JsonValue* Add(JsonObject& object, const char* name, JsonValue* value) {
  object.Members.Insert(String(name), value);
  return value;
}

JsonValue* Add(JsonArray& array, JsonValue* value) {
  array.Elements.Append(value);
  return value;
}

// A string of a class of the caller's own, which counts its deletions.
class CountedString : public JsonString {
public:
  explicit CountedString(int& deleted) : Deleted(deleted) {}
  ~CountedString() override { ++Deleted; }

private:
  int& Deleted;
};

} // namespace

TEST(JsonValue, PrintWritesCompactTextWithMembersInNameOrder) {
  JsonObject object;
  auto* list = static_cast<JsonArray*>(Add(object, "b", new JsonArray));
  Add(*list, new JsonNumber(String("-1.5e3")));
  Add(*list, new JsonString(String("x")));
  Add(*list, new JsonValue(true));
  Add(*list, new JsonValue(false));
  Add(*list, new JsonValue());
  JsonValue* empty = Add(object, "a", new JsonObject);
  Add(object, "B", new JsonArray);

  EXPECT_EQ(Text(object.Print()), R"({"B":[],"a":{},"b":[-1.5e3,"x",true,false,null]})");
  // Every value below holds the slice of the printed text that prints it.
  EXPECT_EQ(Text(*list), R"([-1.5e3,"x",true,false,null])");
  EXPECT_EQ(Text(*list->Elements[1]), R"("x")");
  EXPECT_EQ(Text(*empty), "{}");
  EXPECT_TRUE(list->IsWithin(object));

  // Printing a member alone gives it a text of its own; the object's stays.
  list->Print();
  EXPECT_FALSE(list->IsWithin(object));
  EXPECT_EQ(Text(object), R"({"B":[],"a":{},"b":[-1.5e3,"x",true,false,null]})");
}

TEST(JsonValue, StringsPrintTheirContentUnchangedUpToAZeroByte) {
  struct Case {
    std::string Content;
    const char* Printed;
  } cases[] = {
      {R"(a\"b)", R"("a\"b")"},
      {R"(C:\\)", R"("C:\\")"},
      {"line\nbreak", "\"line\nbreak\""},
      {std::string("ab\0cd", 5), R"("ab")"},
      {std::string("a\\\0\"", 4), R"("a")"},
      {R"(a\\)", R"("a\\")"},
      {R"(a\\\)", R"("a\\")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    JsonString value(String(c.Content.data(), static_cast<int>(c.Content.size())));
    EXPECT_EQ(Text(value.Print()), c.Printed) << c.Content;
  }
}

TEST(JsonValue, TypedLookupsAnswerOnlyValuesOfTheirType) {
  JsonObject object;
  Add(object, "n", new JsonNumber(String("1")));
  Add(object, "s", new JsonString(String("x")));
  Add(object, "o", new JsonObject);
  Add(object, "a", new JsonArray);
  JsonArray array;
  Add(array, new JsonString(String("x")));

  ConsoleCounts counts;
  EXPECT_EQ(object.AsObject(), &object);
  EXPECT_EQ(object.AsArray(), nullptr);
  EXPECT_EQ(object.AsNumber("n"), object["n"]);
  EXPECT_EQ(object.AsString("s"), object["s"]);
  EXPECT_EQ(object.AsObject("o"), object["o"]);
  EXPECT_EQ(object.AsArray("a"), object["a"]);
  EXPECT_EQ(object.AsString("n"), nullptr);
  EXPECT_EQ(object.AsNumber("missing"), nullptr);
  EXPECT_EQ(object.AsString("S"), nullptr);
  EXPECT_EQ(array.AsArray(), &array);
  EXPECT_EQ(array.AsString("x"), nullptr);
  EXPECT_EQ(array.Elements[0]->AsString()->Content.Is("x"), true);

  // Every miss answers the one shared slot, which holds null, and asserts
  // nothing.
  JsonValue*& missing = object["missing"];
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(&missing, &array["x"]);
  EXPECT_EQ(&missing, &object[nullptr]);
  EXPECT_EQ(counts.Assertions(), 0);
}

TEST(JsonValueConcurrency, MissesOnEveryThreadAnswerTheOneNullSlot) {
  JsonObject object;
  JsonValue** here = &object["missing"];
  JsonValue** there = nullptr;
  std::thread([&] { there = &object["other"]; }).join();
  EXPECT_EQ(there, here);
  EXPECT_EQ(*here, nullptr);
}

TEST(JsonValue, NamesAreComparedByteForByte) {
  JsonObject object;
  Add(object, "id", new JsonNumber(String("1")));
  Add(object, "ID", new JsonNumber(String("2")));
  EXPECT_EQ(object.Members.Count, 2);
  EXPECT_EQ(Text(object.AsNumber("ID")->Content), "2");
  EXPECT_EQ(Text(object.Print()), R"({"ID":2,"id":1})");
}

TEST(JsonValue, DeepTreesPrintAndDeleteWithoutRecursion) {
  constexpr int depth = 100000;
  auto* root = new JsonArray;
  JsonArray* innermost = root;
  for (int level = 1; level < depth; ++level)
    innermost = static_cast<JsonArray*>(Add(*innermost, new JsonArray));
  Add(*innermost, new JsonObject);

  const std::string printed = Text(root->Print());
  EXPECT_EQ(printed, std::string(depth, '[') + "{}" + std::string(depth, ']'));
  EXPECT_EQ(Text(*innermost), "[{}]");
  delete root;
}

// A parsed tree's leaves own nothing, but those added to it may: deleting
// the tree still runs every destructor that has something to do (the leak
// check watches the copies).
TEST(JsonValue, DeletingATreeRunsTheDestructorsThatHaveWorkToDo) {
  int deleted = 0;
  {
    Json document(String(R"({"list":[1,"two",null],"name":"x"})"));
    ASSERT_NE(document.Root, nullptr);
    JsonArray* list = document.Root->AsArray("list");
    ASSERT_NE(list, nullptr);
    Add(*list, new CountedString(deleted));
    Add(*list, new JsonString(String("a copy")));
    Add(*list, new JsonNumber(String("42")));
    EXPECT_EQ(Text(document.Root->Print()), R"({"list":[1,"two",null,"","a copy",42],"name":"x"})");
    // A text of its own, after the print, which gives every value a slice.
    JsonValue* named = (*document.Root)["name"];
    named->Construct("\"owned\"");
    EXPECT_GT(named->Allocated, 0);
  }
  EXPECT_EQ(deleted, 1);
}
