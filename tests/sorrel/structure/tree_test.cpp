/*
 * Checks how binary and red-black trees are walked, bounded, copied and freed. Walks are compared
 * with a plain recursive walk of the same nodes or with sequences written out by hand. Where a
 * test sets bounds, it hands a heap iteration to an Iterand and sets them through the raw pointer
 * before the walk starts. The ownership tests count live Counting objects, so what a tree frees
 * shows up in the numbers.
 */
#include "sorrel/structure/search_tree.h"

#include "support/counting.h"
#include "support/iterand_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <utility>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::System::COMPARE_EXACT;
using Sorrel::Test::Counting;
using Sorrel::Test::Visited;

namespace {

using Tree = Abstract::RedBlackTree<int>;
using NodeIteration = Tree::NodeIteration;
using Node = Tree::Node;

// The left subtree comes before the right in each order; walk only decides whether a node is added
// before, between or after them.
void Reference(Node* node, int walk, std::vector<Node*>& out) {
  if (!node)
    return;
  if (walk == WALK_PREORDER)
    out.push_back(node);
  Reference(node->Child(-1), walk, out);
  if (walk == WALK_INORDER)
    out.push_back(node);
  Reference(node->Child(1), walk, out);
  if (walk == WALK_POSTORDER)
    out.push_back(node);
}

std::vector<int> Values(const std::vector<Node*>& nodes) {
  std::vector<int> values;
  for (Node* node : nodes)
    values.push_back(node->Value());
  return values;
}

// Holds 1 to count, so in order the element at position p is p + 1; the expected values of the
// tests below rest on that.
Tree Ascending(int count) {
  Tree tree;
  for (int value = 1; value <= count; ++value)
    tree.Insert(value, true);
  return tree;
}

} // namespace

TEST(NodeIteration, BoundedWalksInEveryOrderMatchRecursiveWalks) {
  std::mt19937 random(11);
  for (int run = 0; run < 200; ++run) {
    Tree tree;
    const int size = std::uniform_int_distribution<int>(1, 25)(random);
    for (int i = 0; i < size; ++i)
      tree.Insert(std::uniform_int_distribution<int>(0, 99)(random), false);
    for (int walk : {WALK_INORDER, WALK_PREORDER, WALK_POSTORDER}) {
      std::vector<Node*> order;
      // The bounds drawn below index this vector up to size - 1, so a repeated value must still
      // have added a node.
      Reference(tree.Root, walk, order);
      // Bounds at random; -1 leaves one unset.
      std::uniform_int_distribution<int> pick(-1, size - 1);
      int from = pick(random), to = pick(random);
      if (from >= 0 && to >= 0 && from > to)
        std::swap(from, to);
      auto* iteration = new NodeIteration(&tree, walk);
      Iterand<int> it(iteration);
      iteration->From = from >= 0 ? order[from] : nullptr;
      iteration->To = to >= 0 ? order[to] : nullptr;
      // Both bounds belong to the slice: 2 and 4 give positions 2, 3 and 4, while -1 and 4 give
      // the first five.
      const std::vector<Node*> slice(order.begin() + std::max(from, 0),
                                     to >= 0 ? order.begin() + to + 1 : order.end());
      std::vector<int> expected = Values(slice);
      EXPECT_EQ(Visited(it.Forward()), expected) << "run " << run << ", walk " << walk;
      std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(Visited(it.Reverse()), expected) << "run " << run << ", walk " << walk;
    }
  }
}

TEST(NodeIteration, PreAndPostOrderOfThreeNodes) {
  Abstract::RedBlackTree<char> tree;
  for (char c : {'B', 'A', 'C'})
    tree.Insert(c, true);
  auto walk = [&](int mode, bool forward) {
    Iterand<char> it(new Abstract::RedBlackTree<char>::NodeIteration(&tree, mode));
    forward ? it.Forward() : it.Reverse();
    std::string seen;
    for (; it; it.Next())
      seen += it.Reference();
    return seen;
  };
  EXPECT_EQ(walk(WALK_PREORDER, true), "BAC");
  // Reverse is the forward sequence read backwards, CAB for BAC; a preorder walk taking right
  // before left would give BCA instead.
  EXPECT_EQ(walk(WALK_PREORDER, false), "CAB");
  EXPECT_EQ(walk(WALK_POSTORDER, true), "ACB");
  EXPECT_EQ(walk(WALK_POSTORDER, false), "BCA");
}

TEST(NodeIteration, MoveCountsStepsAndStopsAtTheBound) {
  Tree tree = Ascending(5);
  Iterand<int> first = tree.Forward();
  Iterand<int> it = first;
  first.Move(it, 3);
  EXPECT_EQ(it.Reference(), 4);
  it = tree.Forward();
  it.Move(it, 10);
  EXPECT_FALSE(it);

  auto* iteration = new NodeIteration(&tree, WALK_INORDER);
  Iterand<int> bounded(iteration);
  // Inserting 1 to 5 leaves 2 at the root, 4 on its right and 3 on the left of 4.
  iteration->To = tree.Root->Child(1)->Child(-1); // 3
  ASSERT_EQ(iteration->To->Value(), 3);
  bounded.Forward();
  // With To set, too large a count stops on the bound instead of running past it; only the
  // following Next ends the walk.
  bounded.Move(bounded, 10);
  EXPECT_EQ(bounded.Reference(), 3);
  bounded.Next();
  EXPECT_FALSE(bounded);

  // The largest step counts in either direction run to the end of the walk.
  for (int direction : {1, -1}) {
    Iterand<int> far = direction > 0 ? tree.Forward() : tree.Reverse();
    far.Move(far, direction > 0 ? INT_MAX : INT_MIN);
    EXPECT_FALSE(far);
  }
}

TEST(NodeIteration, WalksOfAnEmptyTreeFindNothing) {
  Tree tree;
  Iterand<int> it = tree.Iterate();
  it.Forward();
  EXPECT_FALSE(it);
  EXPECT_FALSE(tree.Reverse());
}

TEST(NodeIteration, NothingMovesOnceTheTreeIsGone) {
  // On the heap, so that it can be deleted while one iteration is under way, one comes from Select
  // and one has not started.
  auto* tree = new Tree(Ascending(4));
  Iterand<int> walking = tree->Forward();
  Iterand<int> found = tree->Select(3);
  auto* iteration = new NodeIteration(tree, WALK_INORDER);
  Iterand<int> owned(iteration);
  iteration->From = tree->Root;
  delete tree;

  walking.Next();
  EXPECT_FALSE(walking);
  found.Next(found);
  EXPECT_FALSE(found);
  // The bound is a freed node: it must not be read.
  owned.Forward();
  EXPECT_FALSE(owned);
  owned.Reverse();
  EXPECT_FALSE(owned);
}

TEST(BinaryTree, RangeBoundsTheWalkByPosition) {
  struct Case {
    int Size, From, To;
    bool Stands;
    std::vector<int> Walk;
  };
  // Positions count from zero and include both ends: 1 and 3 of five give 2, 3, 4. In the other
  // cases the range does not stand. Equal or reversed positions and a start past the end then
  // leave the whole tree to walk, while 3 and 9 of five keep the start and run to the last
  // element.
  const Case cases[] = {
      {5, 2, 2, false, {1, 2, 3, 4, 5}}, {5, 3, 1, false, {1, 2, 3, 4, 5}},
      {5, 1, 3, true, {2, 3, 4}},        {3, 7, 9, false, {1, 2, 3}},
      {5, 3, 9, false, {4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Range(" << c.From << ", " << c.To << ") of " << c.Size);
    Tree tree = Ascending(c.Size);
    Iterand<int> range = tree.Range(c.From, c.To);
    EXPECT_EQ(bool(range), c.Stands);
    // A standing range is on its last element, not its first, so the walk below has to begin with
    // Forward.
    if (c.Stands) {
      EXPECT_EQ(range.Reference(), c.To + 1);
    }
    EXPECT_EQ(Visited(range.Forward()), c.Walk);
  }
}

TEST(BinaryTree, ReleaseKeepsWhatElementsPointToAndDestroyDeletesIt) {
  Counting::Counts counts;
  Abstract::RedBlackTree<Counting*> tree;
  std::vector<Counting*> objects;
  for (int i = 0; i < 20; ++i) {
    objects.push_back(new Counting(i));
    tree.Insert(objects.back(), true);
  }
  // Release drops only the nodes, so the pointers in objects stay valid and can be inserted again
  // below.
  tree.Release();
  EXPECT_EQ(tree.Count, 0);
  EXPECT_EQ(tree.Root, nullptr);
  EXPECT_EQ(counts.Live(), 20);

  for (Counting* object : objects)
    tree.Insert(object, true);
  tree.Destroy();
  EXPECT_EQ(tree.Count, 0);
  EXPECT_EQ(counts.Live(), 0);
  EXPECT_EQ(counts.Destroyed(), 20);
}

TEST(BinaryTree, ANodeFreesTheNodesBelowItAndDestroysTheirElementsOnDestroy) {
  Counting::Counts counts;
  // Each tree is cut loose from its container, which then frees only the top
  // node.
  Abstract::RedBlackTree<Counting> values;
  for (int i = 0; i < 7; ++i)
    values.Insert(Counting(i), true);
  auto* top = std::exchange(values.Root, nullptr);
  values.Count = 0;
  // Frees the six nodes below together with their values; the top node keeps its own value until
  // DestroyNode.
  top->Release();
  EXPECT_EQ(counts.Live(), 1);
  EXPECT_EQ(top->Left, nullptr);
  EXPECT_EQ(top->Right, nullptr);
  values.DestroyNode(top);
  EXPECT_EQ(counts.Live(), 0);

  Abstract::RedBlackTree<Counting*> pointers;
  for (int i = 0; i < 7; ++i)
    pointers.Insert(new Counting(i), true);
  auto* root = std::exchange(pointers.Root, nullptr);
  pointers.Count = 0;
  // Also deletes the object the root points to and nulls that pointer, while the node itself still
  // waits for DestroyNode.
  root->Destroy();
  EXPECT_EQ(counts.Live(), 0);
  EXPECT_EQ(root->Value(), nullptr);
  EXPECT_EQ(root->Left, nullptr);
  pointers.DestroyNode(root);
}

TEST(BinaryTree, PlainTreeHoldsEveryElementInsertedAtRandom) {
  Abstract::BinaryTree<int> tree;
  for (int i = 0; i < 300; ++i)
    EXPECT_TRUE(tree.Insert(i % 7, true));
  EXPECT_EQ(tree.Count, 300);
  // Both sides are sorted before the comparison, so the test fixes the elements and their number
  // but not the order of the walk.
  std::vector<int> seen = Visited(tree.Forward());
  std::sort(seen.begin(), seen.end());
  std::vector<int> expected;
  for (int i = 0; i < 300; ++i)
    expected.push_back(i % 7);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(tree.InsertNode(Iterand<int>(), false));
}

TEST(BinaryTree, CopiesAreDeepAndMovesHandTheNodesOver) {
  Tree source(COMPARE_EXACT);
  for (int value : {5, 2, 8, 1, 9, 3})
    source.Insert(value, true);
  Tree copy(source);
  EXPECT_EQ(copy.Mode(), COMPARE_EXACT);
  EXPECT_EQ(copy.Count, 6);
  EXPECT_EQ(Visited(copy.Forward()), Visited(source.Forward()));
  EXPECT_NE(copy.Root, source.Root);
  EXPECT_EQ(copy.Root->Colour(), COLOUR_BLACK);
  copy.Insert(4, true);
  EXPECT_EQ(source.Count, 6);

  Tree target;
  target.Insert(100, true);
  target = source;
  EXPECT_EQ(Visited(target.Forward()), (std::vector<int>{1, 2, 3, 5, 8, 9}));

  // Kept before the move, since the source's Root is null afterwards. Finding the same address
  // after both moves shows that no node was copied.
  Node* root = source.Root;
  Tree moved(std::move(source));
  EXPECT_EQ(moved.Root, root);
  EXPECT_EQ(moved.Count, 6);
  EXPECT_EQ(source.Root, nullptr);
  EXPECT_EQ(source.Count, 0);
  target = std::move(moved);
  EXPECT_EQ(target.Root, root);
  EXPECT_EQ(moved.Count, 0);
}
