/*
 * Checks how a path is split into sub-paths and how these are found, joined and cleared. The table
 * tests build a fresh tree from bracketed text for each case, split it with the case's function
 * and turn the result back into the same notation. Check compares that text and the returned
 * number, and also wants the tree's invariants kept and no assertion raised. The other tests work
 * on trees directly and compare nodes by address.
 */
#include "sorrel/system/path.h"
#include "sorrel/system/regex.h"

#include "support/console_capture.h"
#include "support/path_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::PathFault;
using Sorrel::Test::PathText;
using Sorrel::Test::PathTree;

namespace {

// One row of a table. In Tree and Expected brackets enclose a sub-path. Added is the returned
// number, which counts the pieces beyond the first in each split path: "[a/b]-[c/d]" becomes four
// pieces and returns 2, and "abc" made into one piece returns 0.
struct SplitCase {
  const char* Name;
  const char* Tree;
  std::function<int(Path&)> Split;
  const char* Expected;
  int Added;
};

template <size_t N> void Check(const SplitCase (&cases)[N]) {
  for (const SplitCase& c : cases) {
    // Adds the case's name to any failure below, which would otherwise only show the shared line.
    SCOPED_TRACE(c.Name);
    ConsoleCounts counts;
    PathTree tree(c.Tree);
    EXPECT_EQ(c.Split(*tree.Root), c.Added);
    EXPECT_EQ(PathText(*tree.Root), c.Expected);
    EXPECT_EQ(PathFault(*tree.Root), "");
    EXPECT_EQ(counts.Assertions(), 0);
  }
}

} // namespace

TEST(Path, SplitTable) {
  // An index counts from the path it is given to. In "x[abc]" index 2 is the b for the root,
  // giving "x[[a][bc]]", but the c for the sub-path itself, giving "x[ab][c]".
  const SplitCase cases[] = {
      {"separators are dropped, none left empty", "/a//b/",
       [](Path& p) { return p.Split("/", false, false); }, "/[a]//[b]/", 1},
      {"kept separators begin the pieces", "/a/b", [](Path& p) { return p.Split("/", true, false); },
       "[/a][/b]", 1},
      {"no separator leaves one piece", "abc", [](Path& p) { return p.Split("/", false, false); },
       "[abc]", 0},
      {"a longer separator", "a::b::c", [](Path& p) { return p.Split("::", false, false); },
       "[a]::[b]::[c]", 2},
      {"leaves split in place", "[a/b]-[c/d]", [](Path& p) { return p.Split("/", false, false); },
       "[a]/[b]-[c]/[d]", 2},
      {"nested, leaves get the pieces", "[a/b]-[c]", [](Path& p) { return p.Split("/", false, true); },
       "[[a]/[b]]-[[c]]", 1},
      {"inner paths are split, empty ones passed", "[[x/y]]-[]", [](Path& p) { return p.Split("/", false, false); },
       "[[x]/[y]]-[]", 1},
      {"each character of a set", "a,b;c", [](Path& p) { return p.SplitAny(",;", false); },
       "[a],[b];[c]", 2},
      {"at an index, dropping its character", "abc", [](Path& p) { return p.SplitAt(1, false, false); },
       "[a]b[c]", 1},
      {"at an index, keeping it", "abc", [](Path& p) { return p.SplitAt(1, true, false); },
       "[a][bc]", 1},
      {"at an index inside a sub-path", "x[abc]", [](Path& p) { return p.SplitAt(2, true, true); },
       "x[[a][bc]]", 1},
      {"at an index on a leaf", "x[abc]", [](Path& p) { return p.First()->SplitAt(2, true); },
       "x[ab][c]", 1},
      {"an index outside the text", "abc", [](Path& p) { return p.SplitAt(3, true, false); }, "abc", 0},
      {"an empty separator answers at once", "abc", [](Path& p) { return p.Split("", 0, false, false); },
       "abc", 0},
      {"a null separator", "abc", [](Path& p) { return p.Split(nullptr, 0, false, false); }, "abc", 0},
      {"an empty set", "abc", [](Path& p) { return p.SplitAny("", false); }, "abc", 0},
  };
  Check(cases);
}

TEST(Path, SplitMatchesTable) {
  // Splits at the matches of a pattern, with `keep` and, when `nest` is 0 or
  // 1, the nesting form; `leaf` splits the first sub-path itself.
  const auto split = [](const char* pattern, bool keep, int nest = -1, bool leaf = false) {
    // Captures by copy, because the function is called after `split` has returned.
    return [=](Path& p) {
      Regex regex(pattern, static_cast<int>(std::strlen(pattern)));
      Path& target = leaf ? *p.First() : p;
      // A negative nest selects the call without the nesting argument, so both forms are covered
      // by the same tables.
      return nest < 0 ? target.SplitMatches(regex, keep) : target.SplitMatches(regex, keep, nest);
    };
  };
  // In "a12b1c" the matches are 12 and 1. The second must cut only the remaining "b1c"; sought
  // from the start, the 1 would be found inside 12.
  const SplitCase cases[] = {
      {"a root gets the pieces", "a1b1c", split("[0-9]", false), "[a]1[b]1[c]", 2},
      {"later texts split the last piece", "a1b2c", split("[0-9]", false), "[a]1[b]2[c]", 2},
      {"kept matches begin the pieces", "a1b2c", split("[0-9]", true), "[a][1b][2c]", 2},
      {"each text is searched again by content", "a12b1c", split("\\d+", false), "[a]12[b]1[c]",
       2},
      {"no match adds no piece", "abc", split("[0-9]", false), "abc", 0},
      {"the empty pattern answers at once", "abc", split("", false), "abc", 0},
      {"empty matches split nothing", "abc", split("x*", false, 0), "abc", 0},
      {"a leaf is split in place", "x[a1b]y", split("1", false, -1, true), "x[a]1[b]y", 1},
      {"a root walks its sub-paths", "[a1b]-[c2d]", split("[0-9]", false), "[a]1[b]-[c]2[d]", 2},
      {"nested, every leaf takes all the texts", "[a1b]-[c2d]", split("[0-9]", false, 1),
       "[[a]1[b]]-[[c]2[d]]", 2},
  };
  Check(cases);
}

TEST(Path, SplitPiecesAreClearedAgain) {
  PathTree tree("[a/b]()");
  Path& root = *tree.Root;
  // With Keep set on both parsed paths, Clear can remove only the pieces that Split makes, which
  // do not have it.
  tree.Nodes[1]->Keep = true;
  tree.Nodes[2]->Keep = true;
  root.Split("/", false, true);
  EXPECT_EQ(tree.Nodes[1]->Count(), 2);
  EXPECT_FALSE(tree.Nodes[1]->First()->Keep);
  root.Clear(false);
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(tree.Nodes[1]->Count(), 0);
  // Clearing gives up the sub-paths' ranges but not the text, so the result shows no brackets
  // although two sub-paths remain.
  EXPECT_EQ(PathText(root), "a/b");
}

TEST(Path, FindAndJoin) {
  PathTree tree("[a][b]");
  Path& root = *tree.Root;
  // The innermost path that holds the whole match is returned: b lies in one sub-path, while "ab"
  // spans two and leaves only the root.
  EXPECT_EQ(root.Find("b", 1, false), tree.Nodes[2]);
  EXPECT_EQ(root.Find("ab", 2, false), &root);
  EXPECT_EQ(root.Find("x", 1, false), nullptr);
  EXPECT_EQ(root.Find(nullptr, 0, false), nullptr);
  EXPECT_EQ(root.Find("B", 1, true), tree.Nodes[2]);

  PathTree nested("[x[ab]][Ab]()");
  EXPECT_EQ(nested.Root->FindEqual("ab", 2, false), nested.Nodes[2]);
  // Regardless of case both "ab" and "Ab" are equal, and the nested one wins because it comes
  // first in depth-first order.
  EXPECT_EQ(nested.Root->FindEqual("ab", 2, true), nested.Nodes[2]);
  EXPECT_EQ(nested.Root->FindEqual("Ab", 2, false), nested.Nodes[3]);
  EXPECT_EQ(nested.Root->FindEqual("xab", 3, false), nested.Nodes[1]);
  EXPECT_EQ(nested.Root->FindEqual("q", 1, false), nullptr);
  EXPECT_EQ(nested.Root->FindEqual(nullptr, 0, false), nullptr);

  PathTree parts("[a][b[c,d]][e]()");
  String joined("old");
  // Replaces the old content with the direct sub-paths a, "bc,d" and e; the comma between c and d
  // is their own text. The last sub-path adds neither text nor a separator.
  parts.Root->Join(joined, ",", 1, false);
  EXPECT_EQ(std::string(joined.Data, static_cast<size_t>(joined.Size)), "a,bc,d,e");
  // With true the innermost paths are joined instead, so the b outside the nested path is dropped
  // and "c,d" remains.
  parts.Root->Join(joined, "+", 1, true);
  EXPECT_EQ(std::string(joined.Data, static_cast<size_t>(joined.Size)), "a+c,d+e");
  parts.Root->Join(joined, nullptr, 0, false);
  EXPECT_EQ(std::string(joined.Data, static_cast<size_t>(joined.Size)), "abc,de");
}
