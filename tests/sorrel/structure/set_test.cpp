/*
 * Checks the set built on the search tree: the first and last nodes it keeps track of, its refusal
 * of duplicates, copying, moving and merging, and the moment it opens. A new set knows its mode
 * but stays closed until an insertion, a walk or a returned Iterand needs more. The mode decides
 * which elements count as equal, and a copy takes it over with the elements. After changes,
 * Bounded compares the two ends with the nodes where walks begin, and TreeFault checks the tree
 * below.
 */
#include "sorrel/structure/set.h"

#include "sorrel/system/string.h"

#include "support/counting.h"
#include "support/tree_check.h"
#include "support/iterand_check.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::System::COMPARE_EXACT;
using Sorrel::System::String;
using Sorrel::Test::ByFirst;
using Sorrel::Test::Counting;
using Sorrel::Test::Keyed;
using Sorrel::Test::TreeFault;
using Sorrel::Test::Visited;

namespace {

using KeyedSet = Set<Keyed, Policy::Default<Keyed, ByFirst>>;

// Uses < and not <=, so that a duplicate in the set counts as a fault too.
bool StrictlyAscending(const Set<int>::Node& a, const Set<int>::Node& b) {
  return const_cast<Set<int>::Node&>(a).Value() < const_cast<Set<int>::Node&>(b).Value();
}

// Whether First and Last name the smallest and largest element.
::testing::AssertionResult Bounded(Set<int>& set) {
  // Node addresses are compared, not values, so the check can also run on an empty set, where
  // there is no element to refer to.
  Iterand<int> first = set.First(), last = set.Last(), forward = set.Forward(), reverse = set.Reverse();
  if (first.Pointer() != forward.Pointer() || last.Pointer() != reverse.Pointer())
    return ::testing::AssertionFailure() << "First or Last is stale";
  return ::testing::AssertionSuccess();
}

} // namespace

TEST(Set, FirstAndLastFollowEveryChange) {
  Set<int> set;
  EXPECT_FALSE(set.First());
  EXPECT_FALSE(set.Last());
  for (int value : {5, 3, 8, 1})
    set.Insert(value);
  EXPECT_EQ(set.First().Reference(), 1);
  EXPECT_EQ(set.Last().Reference(), 8);
  // Both ends go, one by value and one through an Iterand, and the bounds must move inward to 3
  // and 5.
  set.Remove(1);
  set.Remove(set.Select(8));
  EXPECT_EQ(set.First().Reference(), 3);
  EXPECT_EQ(set.Last().Reference(), 5);

  // Every insertion path moves the bounds: Update of an absent value, the
  // tree's own Insert, an Iterand.
  set.Update(0);
  EXPECT_EQ(set.First().Reference(), 0);
  set.Insert(9, false);
  EXPECT_EQ(set.Last().Reference(), 9);
  set.Insert(Iterand<int>::Counted(-1));
  EXPECT_EQ(set.First().Reference(), -1);
  // The value is present, so this replaces it in place and the bounds must stay valid.
  set.Update(-1);
  EXPECT_TRUE(Bounded(set));

  // Each removal takes the smallest or largest element left, down to the only one; after that both
  // bounds must be null and not point at a removed node.
  set.Remove(-1);
  set.Delete(9);
  set.Remove(0);
  set.Remove(3);
  set.Remove(5);
  EXPECT_EQ(set.Count, 0);
  EXPECT_EQ(set.FirstNode, nullptr);
  EXPECT_EQ(set.LastNode, nullptr);
}

TEST(Set, TextsThatDifferOnlyInLetterCaseAreOneElement) {
  Set<String> names;
  EXPECT_TRUE(names.Insert(String("Name")));
  EXPECT_FALSE(names.Insert(String("NAME")));
  EXPECT_TRUE(names.Select(String("name")));
  EXPECT_TRUE(names.Remove(String("nAmE")));
  EXPECT_EQ(names.Count, 0);

  // Under the exact mode the pair that was one element above makes two.
  Set<String> exact(COMPARE_EXACT);
  exact.Insert(String("Name"));
  EXPECT_TRUE(exact.Insert(String("NAME")));
}

TEST(Set, InsertingAnIterandTakesRemovedNodesAndRefusesDuplicates) {
  Set<int> one, other;
  one.Insert(1);
  other.Insert(1);
  other.Insert(2);
  Iterand<int> removed = other.Remove(2);
  void* node = removed.Pointer();
  // The removed node is linked nowhere, so the set adopts it as it is; the same address shows that
  // no copy was made.
  EXPECT_EQ(one.Insert(removed).Pointer(), node);
  // 1 is present already. Unlike the tree's unique Insert by value, this refusal returns an
  // Iterand with no pointer to the present element.
  Iterand<int> refused = one.Insert(other.Select(1));
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Pointer(), nullptr);
  EXPECT_EQ(one.Count, 2);
  EXPECT_EQ(other.Count, 1);
}

TEST(Set, CopiesTakeTheModeAndStandAlone) {
  Set<int> source(COMPARE_EXACT);
  for (int value : {4, 2, 6, 1, 3, 5, 7})
    source.Insert(value);
  Set<int> copy(source);
  EXPECT_EQ(copy.Mode(), COMPARE_EXACT);
  EXPECT_EQ(Visited(copy.Forward()), Visited(source.Forward()));
  EXPECT_TRUE(Bounded(copy));
  copy.Remove(4);
  copy.Insert(8);
  EXPECT_EQ(Visited(source.Forward()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

  // Into an empty set: a copy, walkable both ways, that keeps its balance
  // through further changes.
  Set<int> assigned;
  assigned = source;
  EXPECT_EQ(assigned.Mode(), COMPARE_EXACT);
  // Colours must come across with the nodes: a red root would break the rules that later
  // insertions and removals build on.
  EXPECT_EQ(assigned.Root->Colour(), COLOUR_BLACK);
  EXPECT_EQ(Visited(assigned.Reverse()), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
  std::mt19937 random(5);
  for (int step = 0; step < 100; ++step) {
    const int value = std::uniform_int_distribution<int>(0, 20)(random);
    // With 21 possible values, refused duplicates and removals of absent values can come up among
    // the real changes; neither may disturb the tree or its bounds.
    random() % 2 ? assigned.Insert(value) : assigned.Remove(value);
    ASSERT_EQ(TreeFault(assigned.Root, assigned.Count, StrictlyAscending, true), "");
    ASSERT_TRUE(Bounded(assigned));
  }

  Set<int> moved(std::move(assigned));
  EXPECT_EQ(assigned.Count, 0);
  EXPECT_FALSE(assigned.First());
  EXPECT_TRUE(Bounded(moved));
  // The target still has elements here, yet its ends must be right afterwards and the source must
  // be left without nodes.
  copy = std::move(moved);
  EXPECT_TRUE(Bounded(copy));
  EXPECT_EQ(moved.Root, nullptr);
}

TEST(Set, AssigningToAFilledSetMergesAndKeepsTheTargetsElements) {
  KeyedSet source, target(COMPARE_EXACT);
  source.Insert(Keyed(1, 0));
  source.Insert(Keyed(2, 0));
  target.Insert(Keyed(2, 1));
  target.Insert(Keyed(3, 1));
  // 1 is added from the source, 2 is in both and keeps the target's serial 1, and 3 was only in
  // the target. The target's mode stays as well, whereas an empty target takes the source's.
  target = source;
  EXPECT_EQ(Visited(target.Forward()), (std::vector<Keyed>{{1, 0}, {2, 1}, {3, 1}}));
  EXPECT_EQ(target.Mode(), COMPARE_EXACT);
  EXPECT_EQ(target.First().Reference(), Keyed(1, 0));
  target = target;
  EXPECT_EQ(target.Count, 3);
}

TEST(Set, ReleaseAndDestroyEmptyTheSet) {
  Counting::Counts counts;
  Set<Counting*> set;
  Counting* object = new Counting(1);
  set.Insert(object);
  // Release drops the nodes but not the objects they point to, so the same pointer can go in
  // again; Destroy ends the object too.
  set.Release();
  EXPECT_FALSE(set.First());
  EXPECT_EQ(counts.Live(), 1);
  set.Insert(object);
  set.Destroy();
  EXPECT_FALSE(set.Last());
  EXPECT_EQ(counts.Live(), 0);
}

TEST(Set, AnEmptySetHoldsNothingUntilItNeedsTo) {
  Set<String> words(COMPARE_EXACT);
  EXPECT_FALSE(words.IsOpen());
  // Reading the mode and looking up nothing need nothing on the heap.
  EXPECT_EQ(words.Mode(), COMPARE_EXACT);
  EXPECT_FALSE(words.Select(String("a")));
  EXPECT_FALSE(words.IsOpen());

  // The first element opens it, with the mode it was made with.
  words.Insert(String("a"));
  words.Insert(String("A"));
  ASSERT_TRUE(words.IsOpen());
  // The mode is read from the policy in use after opening; the count of 2 confirms it, since a
  // caseless set would hold "a" and "A" as one element.
  EXPECT_EQ(words.Iteration()->Policy->ComparePart->Option, COMPARE_EXACT);
  EXPECT_EQ(words.Count, 2);

  // So does a walk, which an empty set answers with nothing.
  Set<int> numbers;
  EXPECT_FALSE(numbers.Forward());
  EXPECT_TRUE(numbers.IsOpen());
}

TEST(Set, ACopyOpensWithTheFirstIterandItHandsOut) {
  Set<int> source;
  for (int value : {2, 1, 3})
    source.Insert(value);
  Set<int> copy(source);
  // Copying nodes needs no Iterand, so the copy holds nothing else yet.
  EXPECT_FALSE(copy.IsOpen());
  // The copied nodes were linked while the set was closed; taking one out has to open it and still
  // leave the other two in order.
  Iterand<int> removed = copy.Remove(2);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed.Reference(), 2);
  ASSERT_TRUE(copy.IsOpen());
  EXPECT_EQ(Visited(copy.Forward()), (std::vector<int>{1, 3}));
  EXPECT_TRUE(Bounded(copy));
  EXPECT_EQ(Visited(source.Forward()), (std::vector<int>{1, 2, 3}));
}
