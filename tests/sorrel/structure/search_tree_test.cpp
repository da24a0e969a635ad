/*
 * Drives the red-black tree through its public calls and checks content, order, counts and node
 * identity, often with TreeFault, which must return an empty text, and Visited, which collects a
 * walk. Elements go in by value or through an Iterand, and a recurring question is whose node an
 * Iterand refers to. A node unlinked from one tree can be adopted by another of the same type,
 * while a node still linked elsewhere, or of another class, serves only for its value. Iterands
 * also keep removed nodes alive, so several tests watch the live-object count as results are
 * dropped or outlive the tree.
 */
#include "sorrel/structure/search_tree.h"

#include "sorrel/structure/list.h"

#include "support/counting.h"
#include "support/tree_check.h"
#include "support/iterand_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::Test::ByFirst;
using Sorrel::Test::Counting;
using Sorrel::Test::Keyed;
using Sorrel::Test::TreeFault;
using Sorrel::Test::Visited;

namespace {

using KeyedTree = Abstract::RedBlackTree<Keyed, Policy::Default<Keyed, ByFirst>>;
using Tree = Abstract::RedBlackTree<int>;

// The same comparison under another policy type: its trees are of the same
// family, but their nodes are of another class.
class PlainComparer : public Policy::Comparer<int> {
public:
  using Policy::Comparer<int>::Comparer;
};
using PlainTree = Abstract::RedBlackTree<int, Policy::Default<int, PlainComparer>>;

// Equal keys must follow their serial numbers, so a check with this order fails if duplicates ever
// leave their order of insertion. The casts drop const to reach Value(), which is only read.
bool MadeInOrder(const KeyedTree::Node& a, const KeyedTree::Node& b) {
  auto& left = const_cast<KeyedTree::Node&>(a).Value();
  auto& right = const_cast<KeyedTree::Node&>(b).Value();
  return left.first < right.first || (left.first == right.first && left.second < right.second);
}

bool Ascending(const Tree::Node& a, const Tree::Node& b) {
  return const_cast<Tree::Node&>(a).Value() <= const_cast<Tree::Node&>(b).Value();
}

// The serials are dropped so that the result can be compared with a plain list of ints.
std::vector<int> Keys(KeyedTree& tree) {
  std::vector<int> keys;
  for (Iterand<Keyed> it = tree.Forward(); it; it.Next())
    keys.push_back(it.Reference().first);
  return keys;
}

Tree Filled(std::initializer_list<int> values) {
  Tree tree;
  for (int value : values)
    tree.Insert(value, true);
  return tree;
}

} // namespace

TEST(RedBlackTree, RulesHoldAfterEveryStepOfRandomRuns) {
  // The fixed seed lets a failing run be repeated.
  std::mt19937 random(424242);
  for (int run = 0; run < 3000; ++run) {
    KeyedTree tree;
    std::multiset<int> expected;
    const int size = std::uniform_int_distribution<int>(0, 40)(random);
    for (int serial = 0; serial < size; ++serial) {
      // Only 16 different keys for up to 40 insertions: a run of more than 16 is sure to contain
      // duplicates.
      const int key = std::uniform_int_distribution<int>(0, 15)(random);
      ASSERT_TRUE(tree.Insert(Keyed(key, serial), false));
      expected.insert(key);
      ASSERT_EQ(TreeFault(tree.Root, tree.Count, MadeInOrder, true), "") << "run " << run;
    }
    ASSERT_EQ(Keys(tree), std::vector<int>(expected.begin(), expected.end()));
    // A drawn key may be absent; both forms of removal must then return a false Iterand and leave
    // Count alone. Serial -1 is never inserted, so a hit also shows that only the key is compared.
    while (tree.Count > 0) {
      const int key = std::uniform_int_distribution<int>(0, 15)(random);
      // Half by value, half by an Iterand that was found first.
      Iterand<Keyed> removed = random() % 2 ? tree.Remove(Keyed(key, -1))
                                            : tree.Remove(tree.Select(Keyed(key, -1)));
      const bool present = expected.count(key) > 0;
      ASSERT_EQ(bool(removed), present);
      if (present) {
        EXPECT_EQ(removed.Reference().first, key);
        expected.erase(expected.find(key));
      }
      ASSERT_EQ(TreeFault(tree.Root, tree.Count, MadeInOrder, true), "") << "run " << run;
      ASSERT_EQ(tree.Count, int(expected.size()));
    }
    EXPECT_EQ(tree.Root, nullptr);
  }
}

TEST(RedBlackTree, AscendingInsertionGivesTheExpectedShape) {
  Tree tree = Filled({1, 2, 3, 4, 5, 6, 7});
  // Adding 3 turns 1 and raises 2 to the root; 5 turns 3 and raises 4 below 2; 7 turns 5 and
  // raises 6 below 4. Nothing after the first turn moves the root, so 2 stays there with 1 and 4
  // as children.
  EXPECT_EQ(tree.Root->Value(), 2);
  EXPECT_EQ(tree.Root->Child(-1)->Value(), 1);
  EXPECT_EQ(tree.Root->Child(1)->Value(), 4);
  EXPECT_EQ(Visited(tree.Forward()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(RedBlackTree, RefusedUniqueInsertRefersToThePresentElement) {
  Tree numbers = Filled({4, 2});
  // A refusal is false yet not empty: it refers to the node already in the tree, here the root, so
  // a caller can reach the present element without a second search.
  Iterand<int> refused = numbers.Insert(4, true);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Reference(), 4);
  EXPECT_EQ(refused.Pointer(), static_cast<void*>(numbers.Root));
  EXPECT_EQ(numbers.Count, 2);
  EXPECT_FALSE(numbers.Update(Iterand<int>()));
  EXPECT_FALSE(numbers.Select(Iterand<int>()));
}

TEST(RedBlackTree, RemovedNodeLivesInTheResultAndMovesWithoutCopy) {
  Counting::Counts counts;
  Abstract::RedBlackTree<Counting> one, other;
  Iterand<Counting> inserted = one.Insert(Counting(7), true);
  // The address is kept to show later that the other tree took over this very node.
  void* node = inserted.Pointer();
  EXPECT_EQ(counts.Live(), 1);

  Iterand<Counting> removed = one.Remove(inserted);
  EXPECT_EQ(one.Count, 0);
  EXPECT_EQ(removed.Reference().Value, 7);
  Iterand<Counting> moved = other.InsertNode(removed, true);
  EXPECT_EQ(moved.Pointer(), node);
  EXPECT_EQ(counts.Copies(), 1); // Counting(7) into the first node only.
  // The node is linked in the other tree by now, so dropping this handle must not free it.
  removed = Iterand<Counting>();
  EXPECT_EQ(counts.Live(), 1);

  // Dropping the result frees the node.
  one.Insert(Counting(8), true);
  // The result is discarded at once and nothing else holds the node of 8, so the count falls back
  // to the one object in the other tree.
  one.Remove(one.First());
  EXPECT_EQ(counts.Live(), 1);
}

TEST(RedBlackTree, DeleteDestroysWhatRemoveKeeps) {
  Counting::Counts counts;
  Abstract::RedBlackTree<Counting*> tree;
  Counting* kept = new Counting(1);
  Counting* deleted = new Counting(2);
  tree.Insert(kept, true);
  tree.Insert(deleted, true);

  tree.Remove(kept);
  EXPECT_EQ(counts.Live(), 2);
  {
    // Delete leaves the destruction to its result: the object can still be read while the result
    // is in scope and dies with it at the closing brace.
    Iterand<Counting*> result = tree.Delete(deleted);
    EXPECT_EQ(counts.Live(), 2);
    EXPECT_EQ(result.Reference(), deleted);
  }
  EXPECT_EQ(counts.Live(), 1);
  EXPECT_EQ(tree.Count, 0);
  // The pointer left the tree earlier, so this finds nothing and must not destroy the object,
  // which the test still owns.
  EXPECT_FALSE(tree.Delete(kept));
  delete kept;
}

TEST(RedBlackTree, UpdateReplacesInPlaceOrInserts) {
  using Entry = Abstract::RedBlackTree<Keyed, Policy::Default<Keyed, ByFirst>>;
  Entry tree;
  for (int key : {5, 3, 8})
    tree.Insert(Keyed(key, 0), true);
  auto root = tree.Root;
  // An equal key is present, so the element is replaced inside its node: the root's address and
  // the count stay, and only second goes from 0 to 1.
  Iterand<Keyed> updated = tree.Update(Keyed(root->Value().first, 1));
  EXPECT_EQ(tree.Root, static_cast<Entry::Node*>(updated.Holder()));
  EXPECT_EQ(tree.Root->Value().second, 1);
  tree.Update(Keyed(3, 2));
  EXPECT_EQ(tree.Select(Keyed(3, 0)).Reference().second, 2);
  EXPECT_EQ(tree.Count, 3);
  tree.Update(Keyed(4, 3));
  EXPECT_EQ(tree.Count, 4);
  EXPECT_EQ(Keys(tree), (std::vector<int>{3, 4, 5, 8}));

  // An Iterand on a linked node gives its element by value: the node stays
  // where it is and its old place is not relinked.
  Entry other;
  Iterand<Keyed> linked = other.Insert(Keyed(4, 9), true);
  Iterand<Keyed> copied = tree.Update(linked);
  // This tree already holds key 4 with second 3; its own node takes the 9, and the linked one
  // remains the single node of the other tree.
  EXPECT_NE(copied.Pointer(), linked.Pointer());
  EXPECT_EQ(other.Count, 1);
  EXPECT_EQ(other.Root, static_cast<Entry::Node*>(linked.Holder()));
  EXPECT_EQ(tree.Select(Keyed(4, 0)).Reference().second, 9);
  EXPECT_EQ(TreeFault(tree.Root, tree.Count, MadeInOrder, true), "");
}

TEST(RedBlackTree, RotateTurnsLinkedNodesOnly) {
  Tree tree = Filled({2, 1, 3});
  EXPECT_FALSE(tree.Rotate(tree.First(), 0));
  Iterand<int> leaf = tree.Select(3);
  // A negative count turns the node to the left and needs a right child to rise; the leaf 3 has
  // none.
  EXPECT_FALSE(tree.Rotate(leaf, -1));
  EXPECT_EQ(tree.Root->Value(), 2);

  // A positive count raises the left child: 1 becomes the root, with 2 on its right and 3 below 2.
  Iterand<int> risen = tree.Rotate(tree.Select(2), 1);
  ASSERT_TRUE(risen);
  EXPECT_EQ(risen.Reference(), 1);
  EXPECT_NE(risen.Flags & ITERAND_ACCESS, 0);
  EXPECT_EQ(tree.Root->Value(), 1);
  EXPECT_EQ(Visited(tree.Forward()), (std::vector<int>{1, 2, 3}));
  // Rotating by two turns the same node twice: it stops when no child rises.
  EXPECT_FALSE(tree.Rotate(tree.Select(1), -3));
  // The first turn raised 2 above 1, which then had no right child for the second; the call
  // returned false although the tree had changed, and the order still holds.
  EXPECT_EQ(Visited(tree.Forward()), (std::vector<int>{1, 2, 3}));
  // Rotations asked for by hand need not keep the red-black rules, so this check passes false
  // where others pass true.
  EXPECT_EQ(TreeFault(tree.Root, tree.Count, Ascending, false), "");
}

TEST(RedBlackTree, SelectFromAStartSearchesItsSubtree) {
  Tree tree = Filled({1, 2, 3, 4, 5, 6, 7});
  // In this shape 4 is the right child of the root 2, so its subtree holds 3 to 7: 6 is found
  // there and 1 is not. An empty start searches the whole tree.
  Iterand<int> right = tree.Select(4);
  EXPECT_TRUE(tree.Select(right, 6));
  EXPECT_FALSE(tree.Select(right, 1));
  EXPECT_TRUE(tree.Select(Iterand<int>(), 1));
}

TEST(RedBlackTree, BetweenBoundsAWalkByElements) {
  Tree tree = Filled({1, 2, 3, 4, 5, 6});
  Iterand<int> from = tree.Select(2), to = tree.Select(5), absent = Iterand<int>::Counted(9);
  Iterand<int> between = tree.Between(from, to);
  // The result itself stands on no element and is false; only the walks taken from it are bounded,
  // with both ends included.
  EXPECT_FALSE(between);
  EXPECT_EQ(Visited(between.Forward()), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(Visited(between.Reverse()), (std::vector<int>{5, 4, 3, 2}));
  // Out of order, the forward walk never meets its end.
  Iterand<int> backward = tree.Between(to, from);
  EXPECT_EQ(Visited(backward.Forward()), (std::vector<int>{5, 6}));
  // 9 is not in the tree, so both bounds are dropped and the walk starts at 1, not at 2.
  Iterand<int> unbounded = tree.Between(from, absent);
  EXPECT_FALSE(unbounded);
  EXPECT_EQ(Visited(unbounded.Forward()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(RedBlackTree, StaleAndForeignIterandsLeaveTreesIntact) {
  Tree one = Filled({1, 2, 3, 4, 5});
  Tree other = Filled({1, 2, 3, 4, 5});
  Iterand<int> three = one.Select(3);

  // A second Remove of the same node works by value: nothing equal is left.
  Iterand<int> removed = one.Remove(three);
  EXPECT_TRUE(removed);
  EXPECT_FALSE(one.Remove(three));
  EXPECT_FALSE(one.Delete(removed));
  EXPECT_EQ(one.Count, 4);
  // Rotate has no fallback by value as Remove has: a node that is not linked in this tree is
  // refused.
  EXPECT_FALSE(one.Rotate(removed, 1));
  EXPECT_EQ(TreeFault(one.Root, one.Count, Ascending, true), "");

  // Another tree's node: removed by value from this one, never unlinked from
  // its own.
  Iterand<int> foreign = other.Select(4);
  Iterand<int> byValue = one.Remove(foreign);
  EXPECT_TRUE(byValue);
  EXPECT_NE(byValue.Pointer(), foreign.Pointer());
  EXPECT_EQ(other.Count, 5);
  EXPECT_EQ(Visited(other.Forward()), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Visited(one.Forward()), (std::vector<int>{1, 2, 5}));
  EXPECT_FALSE(one.Rotate(foreign, 1));
  EXPECT_TRUE(one.Select(foreign, 1)); // a foreign start searches from the root
  EXPECT_EQ(TreeFault(one.Root, one.Count, Ascending, true), "");
  EXPECT_EQ(TreeFault(other.Root, other.Count, Ascending, true), "");

  // Asking the tree directly to free a node it still holds does nothing.
  Iterand<int> linked = one.Select(5);
  one.Dispose(linked);
  one.Release(linked);
  one.Destroy(linked);
  EXPECT_EQ(Visited(one.Forward()), (std::vector<int>{1, 2, 5}));
}

TEST(RedBlackTree, IterandsOnHoldersOfAnotherClassAreTakenByValue) {
  Tree tree = Filled({1, 2, 3, 4});
  List<int> list;
  list.Append(2);
  Iterand<int> entry = list.Select(0);
  // A list entry is no tree node: Rotate refuses it, Select ignores it as a start and searches
  // from the root, and Remove takes only its value 2, leaving the list as it was.
  EXPECT_FALSE(tree.Rotate(entry, 1));
  EXPECT_TRUE(tree.Select(entry, 1));
  Iterand<int> removed = tree.Remove(entry);
  EXPECT_EQ(removed.Reference(), 2);
  EXPECT_EQ(list.Count, 1);

  // A node of a tree with another policy is copied, never adopted.
  PlainTree plain;
  plain.Insert(7, true);
  Iterand<int> loose = plain.Remove(7);
  Iterand<int> inserted = tree.InsertNode(loose, true);
  EXPECT_NE(inserted.Pointer(), loose.Pointer());
  EXPECT_EQ(loose.Reference(), 7);
  EXPECT_EQ(Visited(tree.Forward()), (std::vector<int>{1, 3, 4, 7}));
  EXPECT_EQ(TreeFault(tree.Root, tree.Count, Ascending, true), "");
}

TEST(RedBlackTree, RemovedNodeOutlivesItsTree) {
  Counting::Counts counts;
  auto* tree = new Abstract::RedBlackTree<Counting*>;
  Counting* object = new Counting(3);
  tree->Insert(object, true);
  Iterand<Counting*> deleted = tree->Delete(object);
  delete tree;
  EXPECT_EQ(deleted.Reference(), object);
  EXPECT_EQ(counts.Live(), 1);
  // Dropping the last handle destroys the object, so whatever that needs has to outlive the tree.
  deleted = Iterand<Counting*>();
  EXPECT_EQ(counts.Live(), 0);
}
