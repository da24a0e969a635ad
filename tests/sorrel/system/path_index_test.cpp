/*
 * Checks an index that stores entries under keys made of path segments. Each level orders its
 * nodes by one segment through Less and Greater, while Middle leads on to the next segment, and
 * entries with an equal key share a node. Key makes the segments that Insert and Find follow from
 * the first one on, and the enumerator visits the nodes holding entries in key order, either way.
 * The last test frees a very deep index on a small stack.
 */
#include "sorrel/system/path_index.h"

#include "support/console_capture.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;

namespace {

using Index = PathIndex<int>;

// A key of segments: the text split at blanks.
std::unique_ptr<Path> Key(const char* text) {
  auto key = std::make_unique<Path>(text);
  key->Split(" ", false, false);
  return key;
}

// Print joins the segments without the blanks they were split at, so the key "c a d" reads "cad".
std::string Printed(const Index& node) {
  String text;
  node.Print(text);
  return std::string(text.Data, static_cast<size_t>(text.Size));
}

// The printed keys of the nodes an enumeration visits, and their indices.
std::string Walk(PathIndexEnumerator<int>& nodes, bool forward) {
  std::string seen;
  for (bool more = forward ? nodes.Forward() : nodes.Reverse(); more; more = nodes.Move())
    seen += Printed(nodes.Value()) + ":" + std::to_string(nodes.Index()) + " ";
  return seen;
}

} // namespace

TEST(PathIndex, InsertsFindsAndPrintsKeysOfSegments) {
  Index index;
  std::vector<std::unique_ptr<Path>> keys;
  for (const char* text : {"b", "a", "a b", "a b", "c a d", "A"})
    keys.push_back(Key(text));
  Index* b = index.Insert({keys[0]->First(), false, 1});
  Index* a = index.Insert({keys[1]->First(), false, 2});
  Index* ab = index.Insert({keys[2]->First(), false, 3});
  EXPECT_EQ(index.Insert({keys[3]->First(), false, 4}), ab);
  Index* cad = index.Insert({keys[4]->First(), false, 5});
  EXPECT_EQ(index.Insert({keys[5]->First(), true, 6}), a) << "caseless";

  EXPECT_EQ(b, &index) << "the first key takes the top node";
  EXPECT_EQ(a->Up(), &index);
  EXPECT_EQ(index.Less(), a);
  EXPECT_EQ(ab->Level(), a);
  EXPECT_EQ(a->Middle(), ab);
  // Both insertions of "a b" go through a to the next level; the entries of "a" and "A" end at a
  // and do not count here.
  EXPECT_EQ(a->Passing(), 2);
  // The key "c a d" takes three levels: c is Greater of b, and a and d follow through Middle, so
  // two Level steps from d lead back to c.
  EXPECT_EQ(cad->Level()->Level(), index.Greater());
  EXPECT_EQ(ab->Entries().Count, 2);
  EXPECT_EQ(a->Entries().Count, 2);
  EXPECT_EQ(Printed(*ab), "ab");
  EXPECT_EQ(Printed(*cad), "cad");
  EXPECT_TRUE(ab->InstanceOf(Index::Family));

  EXPECT_EQ(index.Find(keys[2]->First(), false), ab);
  // The temporary key owns the segment passed here and lives until Find has returned.
  EXPECT_EQ(index.Find(Key("A B")->First(), true), ab);
  EXPECT_EQ(index.Find(Key("A B")->First(), false), nullptr);
  // No key "c a" was inserted, but its node exists on the way to "c a d" and is found all the
  // same, so a non-null answer does not prove that an entry is stored there.
  EXPECT_EQ(index.Find(Key("c a")->First(), false), cad->Level());
  EXPECT_EQ(index.Find(Key("a x")->First(), false), nullptr);
  EXPECT_EQ(index.Find(nullptr, false), nullptr);

  // A missing or empty first segment stores nothing.
  EXPECT_EQ(index.Insert({nullptr, false, 7}), nullptr);
  Path empty;
  EXPECT_EQ(index.Insert({&empty, false, 7}), nullptr);
}

TEST(PathIndex, EnumerationFollowsKeyOrderBothWays) {
  Index index;
  std::vector<std::unique_ptr<Path>> keys;
  for (const char* text : {"b", "a b", "a", "c a d", "a a", "d"}) {
    keys.push_back(Key(text));
    index.Insert({keys.back()->First(), false, 0});
  }
  PathIndexEnumerator<int> nodes(&index);
  // The nodes for "c" and "c a" are only steps towards "c a d" and hold no entry, so the walk
  // passes over them and cad gets index 4.
  EXPECT_EQ(Walk(nodes, true), "a:0 aa:1 ab:2 b:3 cad:4 d:5 ");
  EXPECT_EQ(Walk(nodes, false), "d:5 cad:4 b:3 ab:2 aa:1 a:0 ");
  ASSERT_TRUE(nodes.Forward());
  EXPECT_TRUE(nodes.Move(5)) << "one step, whatever the amount";
  EXPECT_EQ(Printed(nodes.Value()), "aa");
  EXPECT_TRUE(nodes.Move(0));
  EXPECT_TRUE(nodes.Move(-1));
  EXPECT_EQ(nodes.Index(), 0);
  EXPECT_FALSE(nodes.Move(-1));
  EXPECT_FALSE(nodes.Has());

  PathIndexEnumerator<int> none;
  EXPECT_FALSE(none.Forward());
  EXPECT_FALSE(none.Reverse());
  ConsoleCounts counts;
  ErrorCapture capture;
  EXPECT_EQ(none.Reference().Key().Size, 0);
  EXPECT_EQ(counts.Assertions(), 1);
  capture.Text();
}

TEST(PathIndex, AStepTakesItsPendingNodeOnce) {
  Index index;
  std::vector<std::unique_ptr<Path>> keys;
  std::vector<Index*> nodes;
  for (const char* text : {"b", "a", "c"}) {
    keys.push_back(Key(text));
    nodes.push_back(index.Insert({keys.back()->First(), false, 0}));
  }
  Index* a = nodes[1];
  Index* c = nodes[2];
  PathIndexEnumerator<int> walk(&index);
  EXPECT_EQ(Walk(walk, true), "a:0 b:1 c:2 ");

  // Each direction takes its own pending node, and a walk in the other
  // direction leaves it alone.
  walk.PendingForward = c;
  walk.PendingBackward = a;
  // The step from a jumps to the pending c instead of b, and the index still counts on by one, so
  // c gets 1 where a plain walk gives it 2.
  EXPECT_EQ(Walk(walk, true), "a:0 c:1 ");
  EXPECT_EQ(walk.PendingForward, nullptr);
  EXPECT_EQ(walk.PendingBackward, a);
  // Reverse starts at index 2 and the pending a takes index 1, so b is left out this way too.
  EXPECT_EQ(Walk(walk, false), "c:2 a:1 ");
  EXPECT_EQ(walk.PendingBackward, nullptr);
  EXPECT_EQ(Walk(walk, true), "a:0 b:1 c:2 ");
  EXPECT_EQ(Walk(walk, false), "c:2 b:1 a:0 ");

  // Past the end a pending node still gives the next step somewhere to go.
  ASSERT_TRUE(walk.Forward());
  EXPECT_FALSE(walk.Move(-1));
  walk.PendingBackward = c;
  EXPECT_TRUE(walk.Move(-1));
  EXPECT_EQ(walk.Pointer(), c);
}

TEST(PathIndexConcurrency, ADeepIndexIsFreedOnASmallStack) {
  // One key of many segments makes a chain of Middle levels deeper than a
  // small stack holds frames of a recursive delete.
  String text;
  text.Repeat(20000, "x ", 2);
  Path key(text);
  ASSERT_EQ(key.Split(" ", false, false), 19999);
  auto* index = new Index;
  Index* last = index->Insert({key.First(), false, 1});
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(index->Find(key.First(), false), last);
  EXPECT_EQ(index->Passing(), 1);
  // A stack of 65536 bytes leaves about 3 bytes for each of the 20000 levels, so the delete cannot
  // nest one call per level.
  EXPECT_TRUE(Sorrel::Test::RunOnStack(64 << 10, [index] { delete index; }));
}
