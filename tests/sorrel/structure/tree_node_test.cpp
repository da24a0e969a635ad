/*
 * Exercises the node-level tree functions on a bare node type that has only links, a key and a
 * serial number. Forest owns the nodes and finds their places, while attaching, rebalancing,
 * unlinking and rotating go through Nodes, which is handed the root and may replace it. Copying
 * and freeing work through callbacks given by the test, so it can own the new nodes, refuse to
 * make one, or watch the order in which nodes are handed back.
 */
#include "sorrel/structure/tree_node.h"

#include "support/console_capture.h"
#include "support/tree_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::TreeFault;

namespace {

// A bare node: a key, and the serial number of its insertion so that equal
// keys can be told apart.
struct Plain : TreeLinks<Plain> {
  int Key = 0;
  int Serial = 0;
};

using Nodes = TreeNodes<Plain>;

bool InOrder(const Plain& a, const Plain& b) {
  return a.Key < b.Key || (a.Key == b.Key && a.Serial < b.Serial);
}

// A tree of bare nodes placed as the search tree places them: equal keys go
// right, so they follow the ones already present.
class Forest {
public:
  Plain* Root = nullptr;
  int Count = 0;

  // With balance false the node is only attached, so a test can build a shape of its own choice.
  Plain* Add(int key, bool balance) {
    Store.push_back(std::make_unique<Plain>());
    Plain* node = Store.back().get();
    node->Key = key;
    node->Serial = Serials++;
    Plain* parent = nullptr;
    int side = 0;
    // In an empty tree the loop does not run, and a null parent with side 0 makes the node the
    // root. Otherwise the last step gives the free place: a second key 2 below a node 2 ends with
    // side 1.
    for (Plain* at = Root; at;) {
      parent = at;
      side = at->Key > key ? -1 : 1;
      at = at->Child(side);
    }
    Nodes::Attach(Root, parent, side, node);
    ++Count;
    if (balance)
      Nodes::InsertFixup(Root, node);
    return node;
  }

  // The node is unlinked but not freed, so a caller may still pass it to Contains.
  void Remove(Plain* node) {
    Nodes::Unlink(Root, node, true);
    --Count;
  }

private:
  // Owns every node made, linked or not. Each is allocated on its own, so the links stay valid
  // when the vector grows.
  std::vector<std::unique_ptr<Plain>> Store;
  int Serials = 0;
};

// Plain recursion gives an order independent of the tested walks: the node is added before,
// between or after its two subtrees. Its depth is that of the tree, so it suits small trees only.
void Reference(Plain* node, int walk, std::vector<Plain*>& out) {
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

} // namespace

TEST(TreeNodes, UnknownWalkHasNoNodes) {
  Forest tree;
  Plain* node = tree.Add(1, true);
  EXPECT_EQ(Nodes::First(tree.Root, 3), nullptr);
  EXPECT_EQ(Nodes::Last(tree.Root, 3), nullptr);
  EXPECT_EQ(Nodes::Successor(node, 3), nullptr);
  EXPECT_EQ(Nodes::Predecessor(node, 3), nullptr);
}

TEST(TreeNodes, NodeSidesAndSiblings) {
  Forest tree;
  Plain* b = tree.Add(2, true);
  Plain* a = tree.Add(1, true);
  Plain* c = tree.Add(3, true);
  EXPECT_TRUE(a->IsLeft());
  EXPECT_TRUE(c->IsRight());
  // The root hangs on neither side and reports 0; in the same way, side 0 names no child.
  EXPECT_EQ(std::make_tuple(a->Side(), b->Side(), c->Side()), std::make_tuple(-1, 0, 1));
  EXPECT_EQ(b->Child(-1), a);
  EXPECT_EQ(b->Child(0), nullptr);
  EXPECT_EQ(b->Sibling(a), c);
  EXPECT_EQ(b->Sibling(c), a);
  // A missing child stands for itself: the sibling of "no left child" is Right.
  EXPECT_EQ(a->Sibling(nullptr), nullptr);

  ConsoleCounts counts;
  Sorrel::Test::ErrorCapture capture;
  // b is not a child of itself, so there is no sibling to give: the call must return null and
  // leave a trace on the error output.
  EXPECT_EQ(b->Sibling(b), nullptr);
  EXPECT_NE(capture.Text().find("[TRACE] "), std::string::npos);
}

TEST(TreeNodes, RotationsKeepOrderAndRefuseAMissingChild) {
  Forest tree;
  Plain* b = tree.Add(2, false);
  Plain* a = tree.Add(1, false);
  Plain* c = tree.Add(3, false);
  // -1 turns b to the left: its right child c rises and is returned, and b becomes the left child
  // of c with a still below it.
  EXPECT_EQ(Nodes::Rotate(tree.Root, b, -1), c);
  EXPECT_EQ(tree.Root, c);
  EXPECT_EQ(c->Left, b);
  EXPECT_EQ(b->Left, a);
  EXPECT_EQ(TreeFault(tree.Root, 3, InOrder, false), "");
  // b has no right child left to rise.
  EXPECT_EQ(Nodes::Rotate(tree.Root, b, -1), nullptr);
  EXPECT_EQ(Nodes::Rotate(tree.Root, c, 1), b);
  EXPECT_EQ(tree.Root, b);
  EXPECT_EQ(TreeFault(tree.Root, 3, InOrder, false), "");
}

TEST(TreeNodes, MembershipClimbsToTheRoot) {
  Forest one, other;
  Plain* inOne = nullptr;
  for (int key = 0; key < 20; ++key) {
    inOne = one.Add(key, true);
    other.Add(key, true);
  }
  // The node has key 19, and the other tree holds an equal key, so membership must follow the
  // node's own links and not its key.
  EXPECT_TRUE(Nodes::Contains(one.Root, inOne));
  EXPECT_FALSE(Nodes::Contains(other.Root, inOne));
  one.Remove(inOne);
  EXPECT_FALSE(Nodes::Contains(one.Root, inOne));
  EXPECT_FALSE(Nodes::Contains(one.Root, nullptr));
}

TEST(TreeNodes, FreeingADegenerateTreeNeedsNoDeepStack) {
  // A chain a million nodes deep: a recursive release would overflow.
  constexpr int depth = 1000000;
  Plain* root = nullptr;
  Plain* last = nullptr;
  for (int i = 0; i < depth; ++i) {
    Plain* node = new Plain;
    // Attaching below the last node avoids a descent; Forest::Add would walk the whole chain each
    // time, about half a trillion steps in all.
    Nodes::Attach(root, last, 1, node);
    last = node;
  }
  int freed = 0;
  Plain* previous = nullptr;
  bool childrenFirst = true;
  // Each node is deleted one call late, because its Parent link is still needed for the comparison
  // with the next one. The final node is deleted after the call returns.
  Nodes::FreeAll(root, [&](Plain* node) {
    // The chain hangs to the right, so each node freed is the parent of the
    // one before.
    if (previous && previous->Parent != node)
      childrenFirst = false;
    delete previous;
    previous = node;
    ++freed;
  });
  delete previous;
  EXPECT_EQ(freed, depth);
  EXPECT_TRUE(childrenFirst);
}

TEST(TreeNodes, CopyKeepsShapeAndColours) {
  Forest tree;
  std::mt19937 random(3);
  for (int i = 0; i < 100; ++i)
    tree.Add(std::uniform_int_distribution<int>(0, 30)(random), true);
  // Owns the copies, so the freeing callback below has nothing to do.
  std::vector<std::unique_ptr<Plain>> made;
  Plain* copy = Nodes::Copy(
      tree.Root,
      [&](Plain* source) {
        made.push_back(std::make_unique<Plain>(*source));
        return made.back().get();
      },
      [](Plain*) {});
  EXPECT_EQ(TreeFault(copy, tree.Count, InOrder, true), "");
  std::vector<Plain*> from, to;
  Reference(tree.Root, WALK_PREORDER, from);
  Reference(copy, WALK_PREORDER, to);
  ASSERT_EQ(from.size(), to.size());
  // The same walk over both trees pairs each node with its copy: addresses must differ, while key,
  // colour and side agree.
  for (size_t i = 0; i < from.size(); ++i) {
    EXPECT_NE(from[i], to[i]);
    EXPECT_EQ(from[i]->Key, to[i]->Key);
    EXPECT_EQ(from[i]->Colour(), to[i]->Colour());
    EXPECT_EQ(from[i]->Side(), to[i]->Side());
  }
}

TEST(TreeNodes, FailedCopyGivesBackWhatItMade) {
  Forest tree;
  for (int key = 0; key < 10; ++key)
    tree.Add(key, true);
  int made = 0, freed = 0;
  // The callback makes five nodes and returns null on the sixth call; the five must then come back
  // through the freeing callback, and the result is null and not a partial tree.
  Plain* copy = Nodes::Copy(
      tree.Root,
      [&](Plain* source) -> Plain* { return ++made > 5 ? nullptr : new Plain(*source); },
      [&](Plain* node) {
        ++freed;
        delete node;
      });
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(freed, 5);
}
