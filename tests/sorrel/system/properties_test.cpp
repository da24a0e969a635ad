/*
 * Checks a named, ordered collection of name and value entries through its subscript operator, its
 * entry map and its copies. Each test builds its own objects and changes them by assignment. The
 * helper then flattens the whole map into name=value texts, so one comparison covers order,
 * spelling, values and the number of entries.
 */
#include "sorrel/system/properties.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Sorrel::Structure::Iterand;
using Sorrel::System::Properties;
using Sorrel::System::String;
using Sorrel::System::Substring;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Text;

namespace {

// The entries in the map's order, as name=value texts.
std::vector<std::string> Entries(Properties& properties) {
  std::vector<std::string> entries;
  for (Iterand<Properties::EntryMap::Pair> entry = properties.Entries.Forward(); entry;
       entry.Next())
    entries.push_back(Text(entry.Reference().Key.Value()) + "=" +
                      Text(entry.Reference().Value.Value()));
  return entries;
}

} // namespace

TEST(Properties, StartsWithoutNameOrEntries) {
  Properties properties;
  EXPECT_TRUE(properties.IsEmpty());
  EXPECT_EQ(properties.Entries.Count, 0);
  properties = "server";
  EXPECT_EQ(Text(properties), "server");
}

TEST(Properties, IndexingAddsAnEmptyEntryAndAssignmentReplacesItsValue) {
  ConsoleCounts counts;
  Properties properties;
  // Merely asking for an absent name inserts it. The next check sees "port=" although nothing has
  // been assigned yet.
  EXPECT_TRUE(properties[Substring("port")].IsEmpty());
  EXPECT_EQ(Entries(properties), (std::vector<std::string>{"port="}));
  properties[Substring("port")] = "9696";
  properties[Substring("name")] = "alpha";
  properties[Substring("port")] = "9697";
  // "name" was added after "port" but comes first, so the map orders by name and not by insertion.
  EXPECT_EQ(Entries(properties), (std::vector<std::string>{"name=alpha", "port=9697"}));
  EXPECT_EQ(counts.Assertions(), 0);
}

TEST(Properties, NamesAreCaselessAndKeepTheirFirstSpelling) {
  Properties properties;
  properties[Substring("Port")] = "1";
  properties[Substring("PORT")] = "2";
  EXPECT_EQ(Entries(properties), (std::vector<std::string>{"Port=2"}));
  // An insertion of a present name keeps the entry as it is.
  EXPECT_FALSE(properties.Entries.Insert(String("port"), String("3")));
  EXPECT_EQ(Entries(properties), (std::vector<std::string>{"Port=2"}));
}

TEST(Properties, CopiesAreDeepAndAssignmentReplacesTheEntries) {
  Properties original;
  original = "section";
  original[Substring("a")] = "1";
  Properties copy(original);
  copy[Substring("a")] = "changed";
  copy[Substring("b")] = "2";
  EXPECT_EQ(Entries(original), (std::vector<std::string>{"a=1"}));

  Properties target;
  target[Substring("z")] = "26";
  target = original;
  EXPECT_EQ(Text(target), "section");
  EXPECT_EQ(Entries(target), (std::vector<std::string>{"a=1"}));
  // The const view makes this a self-assignment from a const source. An assignment that emptied
  // the target before reading the source would lose the entry here.
  target = std::as_const(target);
  EXPECT_EQ(Entries(target), (std::vector<std::string>{"a=1"}));
}
