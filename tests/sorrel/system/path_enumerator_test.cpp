/*
 * Checks how an enumerator walks the direct sub-paths of a path. Forward or Reverse puts it on the
 * first or last one and sets the direction, and Move then steps that way until nothing is left,
 * which Visit repeats to collect texts and indices. The tests compare the visited paths with the
 * nodes of a tree built from bracketed text, where Nodes[1] is the first sub-path.
 */
#include "sorrel/system/path_enumerator.h"

#include "support/console_capture.h"
#include "support/path_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::PathText;
using Sorrel::Test::PathTree;

namespace {

// The texts and indices an enumeration visits from its start, one step at a
// time.
std::vector<std::pair<std::string, int>> Visit(PathEnumerator& parts, bool forward) {
  std::vector<std::pair<std::string, int>> seen;
  for (bool more = forward ? parts.Forward() : parts.Reverse(); more; more = parts.Move())
    seen.emplace_back(PathText(parts.Value()), parts.Index());
  // Running off either end must leave no current path, so both walks are checked here.
  EXPECT_FALSE(parts.Has());
  EXPECT_EQ(parts.Pointer(), nullptr);
  return seen;
}

} // namespace

TEST(PathEnumerator, WalksTheSubPathsBothWays) {
  PathTree tree("[a][b][c]");
  PathEnumerator parts(*tree.Root);
  EXPECT_FALSE(parts.Has()) << "nothing before the start";
  using Seen = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Visit(parts, true), (Seen{{"a", 0}, {"b", 1}, {"c", 2}}));
  EXPECT_EQ(Visit(parts, false), (Seen{{"c", 2}, {"b", 1}, {"a", 0}}));

  // First starts a forward walk on a at index 0, so Move(2) lands on c, Move(-1) goes back to b,
  // and Move(0) succeeds without leaving b.
  ASSERT_TRUE(parts.First());
  EXPECT_TRUE(parts.Move(2));
  EXPECT_EQ(parts.Pointer(), tree.Nodes[3]);
  EXPECT_EQ(parts.Index(), 2);
  EXPECT_TRUE(parts.Move(-1)) << "against the direction";
  EXPECT_EQ(&parts.Reference(), tree.Nodes[2]);
  EXPECT_TRUE(parts.Move(0));
  EXPECT_EQ(&parts.Current(), tree.Nodes[2]);
  ASSERT_TRUE(parts.Forward());
  // From index 0 a step of 3 would reach index 3, one past c; the move fails and leaves no current
  // path instead of stopping at c.
  EXPECT_FALSE(parts.Move(3));
  EXPECT_FALSE(parts.Has());
  ASSERT_TRUE(parts.Last());
  EXPECT_TRUE(parts.Move(1));
  EXPECT_EQ(parts.Pointer(), tree.Nodes[2]) << "a reverse walk steps backwards";
}

TEST(PathEnumerator, APathWithoutSubPathsHasNothing) {
  Path empty("abc");
  PathEnumerator parts(empty);
  EXPECT_FALSE(parts.Forward());
  EXPECT_FALSE(parts.Has());
  EXPECT_FALSE(parts.Reverse());
  EXPECT_FALSE(parts.Move());

  ConsoleCounts counts;
  ErrorCapture capture;
  // Without a current path Reference still returns an empty path to work with, and reports the
  // call as exactly one assertion.
  Path& none = parts.Reference();
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_EQ(none.Size, 0);
  EXPECT_EQ(none.Count(), 0);
  capture.Text();
}

TEST(PathEnumerator, KeepsTheBoundsItWasMadeWith) {
  PathTree tree("[a][b]c");
  PathEnumerator parts(*tree.Root);
  // The enumerator exists before c is appended, so Reverse still starts at b, the last sub-path at
  // that time, with index 1.
  auto* c = new Path;
  c->Assign(tree.Root->Data + 2, 1);
  tree.Root->Append(c);
  ASSERT_TRUE(parts.Reverse());
  EXPECT_EQ(parts.Pointer(), tree.Nodes[2]);
  EXPECT_EQ(parts.Index(), 1);
  ASSERT_TRUE(parts.Forward());
  EXPECT_TRUE(parts.Move(2)) << "the current path follows the live links";
  EXPECT_EQ(parts.Pointer(), c);
}
