/*
 * Exercises Path, a string whose nested sub-paths view ranges of the root's text, so an edit
 * through one path must move or trim the others. Trees are written as text: brackets enclose an
 * active path, parentheses an inactive one, and a dot stands for a zero character. PathTree builds
 * a tree from that notation and lists its paths in Nodes, the root at index 0 and the rest in the
 * order they open. After an edit, PathText writes the tree back without its inactive paths,
 * PathOrder gives the links by index, and PathFault returns an empty text for a consistent tree.
 */
#include "sorrel/system/path.h"

#include "support/console_capture.h"
#include "support/path_check.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::PathFault;
using Sorrel::Test::PathOrder;
using Sorrel::Test::PathText;
using Sorrel::Test::PathTree;
using Sorrel::Test::Text;

namespace {

// A detached path over `size` characters of the root's text at `offset`.
Path* Over(Path& root, int offset, int size) {
  // The view points straight into the root's buffer, so it has to be linked before anything moves
  // that buffer. Until a tree links it, the path belongs to the caller, which deletes it if the
  // link is refused.
  auto* path = new Path;
  path->Assign(root.Data + offset, size);
  return path;
}

// One edit with the tree it starts from and the tree it must leave. Order has one digit per
// sub-path and leaves out the root; it also names inactive paths, which Expected cannot show.
struct EditCase {
  const char* Name;
  const char* Tree;
  std::function<void(std::vector<Path*>&)> Edit;
  const char* Expected;
  // The paths in depth-first order, by their index in the tree's list (new
  // paths are added to the list).
  const char* Order;
};

} // namespace

TEST(Path, EditTable) {
  const EditCase cases[] = {
      {"Right opens room at a sub-path's end", "[a]=[b]",
       [](std::vector<Path*>& p) {
         // Size 1 grows to 3, so indexes 1 and 2 are the new room, and the sibling over "b" moves
         // from offset 1 to 3.
         p[1]->Right(2);
         p[1]->Data[1] = 'x';
         p[1]->Data[2] = 'y';
       },
       "[axy]=[b]", "12"},
      {"Left opens zeroed room at a sub-path's front", "[ab][cd]",
       [](std::vector<Path*>& p) { p[2]->Left(1); }, "[ab][.cd]", "12"},
      {"Left removes a sub-path's first character", "[ab][cd]",
       [](std::vector<Path*>& p) { p[2]->Left(-1); }, "[ab][d]", "12"},
      {"Left moves the sub-paths inside", "a[b[cd]]",
       [](std::vector<Path*>& p) { p[1]->Left(-1); }, "a[[cd]]", "12"},
      {"Left on the root moves every sub-path", "[ab]c",
       [](std::vector<Path*>& p) { p[0]->Left(2); }, "..[ab]c", "1"},
      {"an amount beyond the size removes the whole path", "a[bc]d",
       [](std::vector<Path*>& p) { p[1]->Right(-9); }, "a[]d", "1"},
      {"Erase leaves the path active and empty", "[ab][cd]",
       [](std::vector<Path*>& p) { p[1]->Erase(); }, "[][cd]", "12"},
      {"sub-paths behind a cut end move to it", "ab[c[d]]",
       [](std::vector<Path*>& p) { p[0]->Right(-3); }, "a[[]]", "12"},
      {"an inactive path opens after the empty active sibling before it", "[ab]c[]d()",
       [](std::vector<Path*>& p) { p[3]->Right(1); }, "[ab]c[][.]d", "123"},
      {"an inactive parent opens with its sub-path", "[a](())b",
       [](std::vector<Path*>& p) { p[3]->Append("x"); }, "[a][[x]]b", "123"},
      {"Assign before the previous sibling moves the path before it", "x[ab][cd]",
       [](std::vector<Path*>& p) { p[2]->Assign(p[0]->Data, 1); }, "[x][ab]cd", "21"},
      {"Assign after the next sibling moves the path after it", "[ab][cd]x",
       [](std::vector<Path*>& p) { p[1]->Assign(p[0]->Data + 4, 1); }, "ab[cd][x]", "21"},
      {"Assign over neighbours trims them", "[ab][cd][ef]",
       [](std::vector<Path*>& p) { p[2]->Assign(p[0]->Data + 1, 4); }, "[a][bcde][f]", "123"},
      {"Assign beyond the parent grows it and trims its neighbour", "[ab][[c]d]e",
       [](std::vector<Path*>& p) { p[3]->Assign(p[0]->Data + 1, 2); }, "[a][[bc]d]e", "123"},
      {"Assign activates inactive ancestors over the range", "[a]bc(())",
       [](std::vector<Path*>& p) { p[3]->Assign(p[0]->Data + 1, 1); }, "[a][[b]]c", "123"},
      {"Assign drops the path's own sub-paths", "[a[b]]cd",
       [](std::vector<Path*>& p) { p[1]->Assign(p[0]->Data + 2, 2); }, "ab[cd]", "12"},
      {"an owned text appended to an empty root", "",
       [](std::vector<Path*>& p) {
         // Listing the new path gives it index 1, the digit that Order expects.
         p.push_back(new Path("xyz"));
         p[0]->Append(p.back());
       },
       "[xyz]", "1"},
      {"an owned text inserted before a place lands at its start", "[ab]c[d]",
       [](std::vector<Path*>& p) {
         // The new path brings its own text "xy" and a sub-path over the "y". Its place is before
         // "[d]" at offset 3, so the root's text becomes "abcxyd". The two new paths get indexes 3
         // and 4, hence the order 1, 3, 4, 2.
         auto* owned = new Path("xy");
         owned->Append(new Path);
         owned->First()->Assign(owned->Data + 1, 1);
         p.push_back(owned);
         p.push_back(owned->First());
         p[0]->Insert(owned, p[2], Path::PLACE_BEFORE);
       },
       "[ab]c[x[y]][d]", "1342"},
      {"positional Insert after the sub-path before it", "[ab]c",
       [](std::vector<Path*>& p) { p.push_back(p[0]->Insert(Over(*p[0], 2, 1)) ? p[0]->Last() : nullptr); },
       "[ab][c]", "12"},
      {"positional Insert before the sub-path after it", "a[bc]",
       [](std::vector<Path*>& p) { p.push_back(p[0]->Insert(Over(*p[0], 0, 1)) ? p[0]->First() : nullptr); },
       "[a][bc]", "21"},
      {"positional Insert into the sub-path that holds it", "[a[bc]]d",
       [](std::vector<Path*>& p) { p.push_back(p[0]->Insert(Over(*p[0], 2, 1)) ? p[2]->First() : nullptr); },
       "[a[b[c]]]d", "123"},
      {"a range inserted before a sibling moves it", "[ab][cd]",
       [](std::vector<Path*>& p) { p[2]->InsertSiblingRange("-", 1, Path::PLACE_BEFORE); },
       "[ab]-[cd]", "12"},
      {"a range inserted after a sibling belongs to the parent", "[[ab][cd]]e",
       [](std::vector<Path*>& p) { p[2]->InsertSiblingRange("-", 1, Path::PLACE_AFTER); },
       "[[ab]-[cd]]e", "123"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Counting starts before the tree is built, so an assertion raised while building it fails the
    // case too.
    ConsoleCounts counts;
    PathTree tree(c.Tree);
    c.Edit(tree.Nodes);
    EXPECT_EQ(PathText(*tree.Root), c.Expected);
    // The text alone cannot tell which path holds which range. In "[x][ab]cd" it is the order "21"
    // that shows the second path now comes first.
    EXPECT_EQ(PathOrder(*tree.Root, tree.Nodes), c.Order);
    EXPECT_EQ(PathFault(*tree.Root), "");
    EXPECT_EQ(counts.Assertions(), 0);
  }
}

TEST(Path, ReallocationKeepsEveryViewOverItsCharacters) {
  PathTree tree("[ab[cd]]e[fg]()");
  // These are copies of the characters, because the views themselves are expected to point
  // elsewhere after the append.
  const std::vector<std::string> before = {Text(*tree.Nodes[1]), Text(*tree.Nodes[2]),
                                           Text(*tree.Nodes[3])};
  // Kept only to compare addresses; it is not read after the buffer has moved.
  const char* old = tree.Root->Data;
  // The appended 300 characters are meant to outgrow the storage of a seven-character text, so
  // that the root has to move to a new buffer and every view with it.
  tree.Nodes[3]->Append(std::string(300, 'z').c_str());
  EXPECT_NE(tree.Root->Data, old);
  EXPECT_EQ(Text(*tree.Nodes[1]), before[0]);
  EXPECT_EQ(Text(*tree.Nodes[2]), before[1]);
  EXPECT_EQ(Text(*tree.Nodes[3]), before[2] + std::string(300, 'z'));
  EXPECT_FALSE(tree.Nodes[4]->IsActivated());

  // A reservation through a sub-path only grows the root's storage.
  const int size = tree.Root->Size;
  // Storage belongs to the root, so the room shows up in the root's Remaining. The sub-path's own
  // Remaining stays 0, because other text follows directly behind its view.
  tree.Nodes[2]->Reserve(1000);
  EXPECT_GE(tree.Root->Remaining(), 1000);
  EXPECT_EQ(tree.Root->Size, size);
  EXPECT_EQ(Text(*tree.Nodes[2]), "cd");
  EXPECT_EQ(tree.Nodes[2]->Remaining(), 0);
  EXPECT_EQ(PathFault(*tree.Root), "");
}

// The root refers to a literal, which must not be written to. The first edit, even one made
// through a sub-path, therefore has to give the root storage of its own and carry the views over
// to it.
TEST(Path, ConstantRootIsCopiedBeforeItsTextChanges) {
  static const char literal[] = "abcdef";
  Path root(true);
  root.Assign(literal, 6);
  EXPECT_TRUE(root.IsConstant());
  root.Append(Over(root, 1, 2));
  root.Append(Over(root, 4, 2));
  EXPECT_FALSE(root.First()->IsConstant());

  // Opening one character behind "ef" needs writable storage, so Allocated rises above 0 while the
  // literal stays as it was.
  root.Last()->Right(1);
  EXPECT_STREQ(literal, "abcdef");
  EXPECT_GT(root.Allocated, 0);
  EXPECT_EQ(PathText(root), "a[bc]d[ef.]");

  Path other;
  other.Assign(literal, 6);
  other.Append(Over(other, 2, 2));
  // Uppercase changes characters without changing any size, so the copy has to happen for edits in
  // place as well as for those that need room.
  other.Uppercase();
  EXPECT_STREQ(literal, "abcdef");
  EXPECT_EQ(PathText(other), "AB[CD]EF");
  EXPECT_EQ(PathFault(other), "");
}

TEST(Path, StringOperationsOnASubPathEditTheRootText) {
  PathTree tree("http://[host]/[a/b]");
  Path& root = *tree.Root;
  Path& host = *tree.Nodes[1];
  host.Append(":80");
  EXPECT_EQ(PathText(root), "http://[host:80]/[a/b]");
  host.Insert("my", 0);
  host.Prepend('.');
  EXPECT_EQ(PathText(root), "http://[.myhost:80]/[a/b]");

  // Text taken from the same tree is copied aside before the buffer moves.
  const std::string whole = Text(root);
  // The source is the whole root text, which includes the very sub-path being extended. The
  // expected result is therefore built from the copy taken beforehand.
  tree.Nodes[2]->Append(root.Data, root.Size);
  EXPECT_EQ(Text(*tree.Nodes[2]), "a/b" + whole);

  // Formatting replaces the text in place instead of taking a buffer over.
  host.Format("%s:%d", "h", 8080);
  EXPECT_EQ(host.Allocated, 0);
  // Only the first 18 characters are compared, up to the "a" of the second sub-path, since the
  // long text appended above follows.
  EXPECT_EQ(PathText(root).substr(0, 18), "http://[h:8080]/[a");

  // Assigning text replaces the path's own and drops its split pieces.
  tree.Nodes[2]->Split("/", false, false);
  *tree.Nodes[2] = "x";
  EXPECT_EQ(tree.Nodes[2]->Count(), 0);
  EXPECT_EQ(PathText(root), "http://[h:8080]/[x]");
  EXPECT_EQ(PathFault(root), "");

  // The text of a sub-path that the assignment deletes is still read right.
  root.Split("/", false, true);
  Path* piece = root.Last()->Last();
  ASSERT_NE(piece, nullptr);
  root = *piece;
  EXPECT_EQ(Text(root), "x");
  EXPECT_EQ(PathFault(root), "");

  // Text assigned to a sub-path from nothing removes its characters.
  PathTree second("a[bc]d");
  *second.Nodes[1] = Path();
  // Unlike Erase in the edit table, which leaves an active empty path, this leaves the path
  // inactive, so no brackets are written.
  EXPECT_EQ(PathText(*second.Root), "ad");
  EXPECT_FALSE(second.Nodes[1]->IsActivated());
}

TEST(Path, TrimsRepeatsAndDeletionsKeepTheTree) {
  // A sub-path owns no characters: trimming moves its view, and its own
  // sub-paths, which may lie outside the new view, are deactivated.
  PathTree trimmed("x[ a[b] ]y");
  // The view shrinks from " ab " to "ab" while both spaces stay in the root's text, now outside
  // the brackets. The sub-path over "b" is deactivated although it would still fit.
  trimmed.Nodes[1]->Trim(" ");
  EXPECT_EQ(PathText(*trimmed.Root), "x [ab] y");
  EXPECT_FALSE(trimmed.Nodes[2]->IsActivated());
  trimmed.Nodes[1]->TrimLeft(1);
  EXPECT_EQ(PathText(*trimmed.Root), "x a[b] y");

  PathTree deleted("[aXa]b[c]");
  // Replacing with a zero character removes each match. Here characters really leave the root's
  // text, so "[c]" moves two places to the left.
  deleted.Nodes[1]->Replace(0, 'a', '\0');
  EXPECT_EQ(PathText(*deleted.Root), "[X]b[c]");

  PathTree repeated("[ab]-[c]");
  repeated.Nodes[1]->Repeat(2);
  EXPECT_EQ(PathText(*repeated.Root), "[abab]-[c]");

  // A root that refers to its text moves its view too, after clearing its
  // sub-paths, which that view may no longer hold.
  static const char literal[] = " ab ";
  Path root;
  root.Assign(literal, 4);
  root.Append(new Path(true));
  // This range covers " a" and starts at the space that Trim cuts off, so it would begin before
  // the new view. The path stays linked, which is why Count is still 1 afterwards.
  root.First()->Assign(root.Data, 2);
  root.Trim(" ");
  EXPECT_EQ(PathText(root), "ab");
  EXPECT_EQ(root.Count(), 1);
  EXPECT_EQ(PathFault(root), "");
  for (const PathTree* tree : {&trimmed, &deleted, &repeated})
    EXPECT_EQ(PathFault(*tree->Root), "");
}

TEST(Path, ResizeOfASubPath) {
  PathTree tree("a[bc]d");
  Path& sub = *tree.Nodes[1];
  // Growing from 2 to 4 adds two zero characters at the end of the view and pushes "d" back;
  // shrinking to 1 takes characters from the same end.
  sub.Resize(4);
  EXPECT_EQ(PathText(*tree.Root), "a[bc..]d");
  sub.Resize(1);
  EXPECT_EQ(PathText(*tree.Root), "a[b]d");

  ErrorCapture capture;
  ConsoleCounts counts;
  // A negative size is reported as one error and changes nothing.
  sub.Resize(-1);
  EXPECT_NE(capture.Text().find("[ERROR] "), std::string::npos);
  EXPECT_NE(capture.Text().find("Path::Resize - Cannot resize a negative amount.\n"), std::string::npos);
  EXPECT_EQ(counts.Errors(), 1);
  EXPECT_EQ(PathText(*tree.Root), "a[b]d");
}

TEST(Path, ClearKeepsStructureAndDiscardDropsPieces) {
  // Splitting "a/b/c" adds three pieces to the two structural paths, which makes five. A failed
  // ASSERT_EQ leaves only this lambda, not the test that called it.
  auto build = [](Path& root) {
    root.Construct("a/b/c");
    root.Append(new Path(true));
    root.Append(new Path(true));
    root.Split("/", false, false);
    ASSERT_EQ(root.Count(), 5);
  };
  Path root;
  build(root);
  // The three split pieces go and the two structural paths stay, inactive. With false the text is
  // kept; the later call with true empties it but holds on to the storage.
  root.Clear(false);
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(root.ActiveCount(), 0);
  EXPECT_EQ(Text(root), "a/b/c");

  // A piece that holds a structural path is kept, inactive, for it.
  Path* piece = root.First();
  piece->Assign(root.Data, 1);
  auto* holder = new Path;
  root.Append(holder);
  // The holder is linked first and then placed over "b/c", behind the path on "a". Its split adds
  // two pieces, which Clear drops; the holder itself survives because of the structural path
  // inside it.
  holder->Assign(root.Data + 2, 3);
  holder->Append(new Path(true));
  holder->Split("/", false, false);
  root.Clear(false);
  EXPECT_EQ(root.Count(), 3);
  EXPECT_EQ(holder->Count(), 1);
  EXPECT_EQ(PathFault(root), "");

  root.Clear(true);
  EXPECT_EQ(root.Size, 0);
  EXPECT_GT(root.Allocated, 0);

  Path other;
  build(other);
  other.Discard(false);
  EXPECT_EQ(other.Count(), 2);
  EXPECT_EQ(Text(other), "a/b/c");
  // Destroy also gives up the storage, leaving Data null, yet the two structural paths remain
  // linked.
  other.Destroy();
  EXPECT_EQ(other.Count(), 2);
  EXPECT_EQ(other.Allocated, 0);
  EXPECT_EQ(other.Data, nullptr);
}

TEST(Path, DeletingALinkedSubPathUnlinksIt) {
  PathTree tree("[a][b][c]");
  // From here on Nodes[2] dangles, so the checks go through its former neighbours only.
  delete tree.Nodes[2];
  EXPECT_EQ(tree.Root->Count(), 2);
  EXPECT_EQ(tree.Nodes[1]->Next(), tree.Nodes[3]);
  EXPECT_EQ(tree.Nodes[3]->Prev(), tree.Nodes[1]);
  EXPECT_EQ(PathFault(*tree.Root), "");
  delete tree.Nodes[3];
  EXPECT_EQ(tree.Root->Last(), tree.Nodes[1]);

  // Detaching hands the path to the caller, so the test has to delete it itself.
  Path* detached = tree.Nodes[1]->Detach();
  EXPECT_EQ(detached, tree.Nodes[1]);
  EXPECT_EQ(tree.Root->Count(), 0);
  EXPECT_EQ(tree.Root->First(), nullptr);
  EXPECT_EQ(detached->Parent(), nullptr);
  delete detached;

  PathTree second("[a[b]][c]");
  // The nested path over "b" goes together with its parent, while their characters remain as plain
  // root text.
  second.Nodes[1]->Delete();
  EXPECT_EQ(PathText(*second.Root), "ab[c]") << "the characters stay";
  EXPECT_EQ(second.Root->Child(0), second.Nodes[3]);
}

TEST(Path, LinkingByPlaceAndIndex) {
  PathTree tree("[a]b[c]d");
  Path& root = *tree.Root;
  EXPECT_EQ(root.Child(0), root.First());
  EXPECT_EQ(root.Child(1), root.Last());
  // Both new ranges fill gaps in the text: "b" lies between the existing sub-paths and so takes
  // index 1, and "d" follows the last one. The third path has no range and can be linked at any
  // place.
  auto* b = Over(root, 1, 1);
  root.InsertAt(b, 1);
  auto* d = Over(root, 3, 1);
  tree.Nodes[2]->InsertSibling(d, Path::PLACE_AFTER);
  auto* none = new Path;
  root.Prepend(none);
  EXPECT_EQ(PathText(root), "[a][b][c][d]");
  EXPECT_EQ(root.Count(), 5);
  EXPECT_EQ(root.First(), none);
  EXPECT_EQ(root.Child(2), b);

  const std::vector<Path*> nodes = {&root, tree.Nodes[1], tree.Nodes[2], b, d, none};
  // One of the two is inactive and has no place in the text, so they may trade places. The order
  // goes from 51324 to 15324.
  root.Swap(none, tree.Nodes[1]);
  EXPECT_EQ(PathOrder(root, nodes), "15324");

  // The texts do not move, so active sub-paths cannot change order.
  ConsoleCounts counts;
  ErrorCapture capture;
  root.Swap(tree.Nodes[1], b);
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_EQ(PathOrder(root, nodes), "15324");
  EXPECT_EQ(PathFault(root), "");
}

// Each refused call must leave the tree as it was and the rejected path unlinked, so ownership
// stays with the test.
TEST(Path, RefusesWhatWouldBreakTheTree) {
  PathTree tree("[ab][c]d");
  Path& root = *tree.Root;
  ConsoleCounts counts;
  ErrorCapture capture;

  // An overlapping range is refused and stays with the caller.
  auto* overlap = Over(root, 1, 2);
  EXPECT_EQ(root.Insert(overlap), nullptr);
  EXPECT_EQ(overlap->Parent(), nullptr);
  EXPECT_EQ(counts.Errors(), 1);
  delete overlap;

  // Out of order or outside: asserted, not linked.
  auto* early = Over(root, 3, 1);
  // The range starts at offset 3, behind "[ab]", so a place before that path contradicts the order
  // of the text.
  root.Insert(early, tree.Nodes[1], Path::PLACE_BEFORE);
  EXPECT_EQ(early->Parent(), nullptr);
  Path elsewhere("zz");
  auto* outside = Over(elsewhere, 0, 1);
  root.Append(outside);
  EXPECT_EQ(outside->Parent(), nullptr);
  // A linked path, the tree's own root, a foreign place.
  root.Append(tree.Nodes[2]);
  // Linking the root below its own sub-path would close a cycle.
  tree.Nodes[1]->Append(&root);
  Path loose;
  root.Insert(early, &loose, Path::PLACE_AFTER);
  EXPECT_EQ(early->Parent(), nullptr);
  delete early;
  delete outside;

  // A range outside the root's text.
  tree.Nodes[2]->Assign(elsewhere.Data, 1);
  // The root has 4 characters, and a range of 3 from offset 2 would end at 5.
  tree.Nodes[2]->Assign(root.Data + 2, 3);
  EXPECT_EQ(Text(*tree.Nodes[2]), "c");
  EXPECT_EQ(root.Child(5), nullptr);

  // The eight are five refused links (out of order, foreign text, already linked, own root,
  // foreign place), two refused ranges and one index out of bounds.
  EXPECT_EQ(counts.Assertions(), 8);
  EXPECT_EQ(PathText(root), "[ab][c]d");
  EXPECT_EQ(PathFault(root), "");
  capture.Text();
}

TEST(Path, ActivationAndActiveNeighbours) {
  PathTree tree("[a]()b[]c[d]()");
  auto& p = tree.Nodes;
  EXPECT_EQ(p[0]->ActiveCount(), 3);
  EXPECT_TRUE(p[0]->HasActive());
  // With true the search passes over empty active paths, so it skips p[3] and finds p[4]; with
  // false p[3] counts.
  EXPECT_EQ(p[1]->NextActive(false), p[3]);
  EXPECT_EQ(p[1]->NextActive(true), p[4]);
  EXPECT_EQ(p[4]->PrevActive(true), p[1]);
  EXPECT_EQ(p[4]->PrevActive(false), p[3]);
  EXPECT_EQ(p[3]->FirstActive(false), p[1]);
  // The search covers all siblings and can start from any of them, even an inactive one like p[2].
  EXPECT_EQ(p[2]->FirstActive(true), p[1]);
  EXPECT_EQ(p[3]->LastActive(true), p[4]);
  EXPECT_EQ(p[5]->LastActive(false), p[4]);
  EXPECT_EQ(p[5]->LastActive(true), p[4]);
  EXPECT_TRUE(p[4]->IsWithin(p[0]));
  EXPECT_FALSE(p[4]->IsWithin(p[1]));
  EXPECT_FALSE(p[4]->IsWithin(nullptr));

  // Activating with true takes the text between the active neighbours: "b" for p[2]. Behind "[d]"
  // nothing is left, so p[5] becomes active but empty.
  p[2]->Activate(true);
  EXPECT_EQ(PathText(*p[0]), "[a][b][]c[d]");
  p[5]->Activate(true);
  EXPECT_EQ(PathText(*p[0]), "[a][b][]c[d][]");
  p[0]->Activate(false);
  // The root cannot be deactivated, whereas deactivating p[2] gives "b" back to the root as plain
  // text.
  p[0]->Deactivate();
  EXPECT_TRUE(p[0]->IsActivated());
  p[2]->Deactivate();
  EXPECT_EQ(PathText(*p[0]), "[a]b[]c[d][]");
  EXPECT_EQ(PathFault(*p[0]), "");
}

TEST(Path, KindCopiesAndPrinting) {
  Path root("abc");
  String text("abc");
  EXPECT_TRUE(root.InstanceOf(Path::Family));
  EXPECT_TRUE(root.InstanceOf(Sequence::Family));
  EXPECT_FALSE(text.InstanceOf(Path::Family));
  EXPECT_TRUE(text.Equals(root, COMPARE_EXACT));

  root.Append(Over(root, 1, 1));
  // A copy takes the text but none of the sub-paths.
  Path copy(root);
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(Text(copy), "abc");
  EXPECT_FALSE(copy.Keep);
  EXPECT_EQ(Text(Path(Substring("xy"), true)), "xy");
  EXPECT_TRUE(Path(Substring("xy"), true).Keep);
  EXPECT_EQ(Text(Path('c')), "c");
  EXPECT_EQ(Text(Path(-12)), "-12");
  EXPECT_EQ(Text(Path(0.5f)), "0.5");
  EXPECT_EQ(Text(Path(0.5)), "0.500000");

  // "b" is followed by "c" in the root's buffer, so returning Data would print "bc". The root's
  // own text ends with a terminator and is returned directly.
  EXPECT_STREQ(root.First()->Print(), "b");
  EXPECT_EQ(root.Print(), root.Data);
  EXPECT_EQ(Path(true).Print(), nullptr);
}
