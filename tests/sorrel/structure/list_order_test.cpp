/*
 * Checks how a list's order decides where Insert puts an entry, how Select searches and whether
 * Merge sorts. Expected results are written out by hand or, for random input, built with
 * std::stable_sort. Ranked items carry a tag with their insertion number, so that equal keys can
 * be told apart. A list with an invalid order has to refuse entries without taking them from their
 * source.
 */
#include "sorrel/structure/list.h"

#include "support/console_capture.h"
#include "support/counting.h"
#include "support/key.h"
#include "support/list_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::System::Orderable;
using Sorrel::Test::ByKey;
using Sorrel::Test::Chain;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Counting;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Key;
using Sorrel::Test::Of;
using Sorrel::Test::Ranked;
using Sorrel::Test::RankedList;
using Sorrel::Test::Tags;
using Sorrel::Test::Values;

// Order ---------------------------------------------------------------------------

TEST(List, OrderedInsertKeepsTheOrder) {
  List<int> unordered;
  for (int value : {3, 1, 2})
    unordered.Insert(value);
  EXPECT_EQ(Chain(unordered), (std::vector<int>{3, 1, 2}));

  RankedList ascending(Orderable::ORDER_ASCENDING);
  RankedList descending(Orderable::ORDER_DESCENDING);
  // Each item is a key and its insertion number. The two items with key 2 come out as tags 2, 3
  // ascending and 3, 2 descending.
  for (Ranked item : {Ranked(3, 0), Ranked(1, 1), Ranked(2, 2), Ranked(2, 3), Ranked(9, 4)}) {
    ascending.Insert(item);
    descending.Insert(item);
  }
  // Equal elements: after the ones there (ascending), before them
  // (descending).
  EXPECT_EQ(Tags(ascending), (std::vector<int>{1, 2, 3, 0, 4}));
  EXPECT_EQ(Tags(descending), (std::vector<int>{4, 0, 3, 2, 1}));
}

TEST(List, OrderAndOptionsWaitInAnEmptyList) {
  List<int> descending(Orderable::ORDER_DESCENDING);
  EXPECT_FALSE(descending.IsOpen());
  // A copy of a list that never opened takes its options all the same.
  List<int> copy(descending);
  EXPECT_FALSE(copy.IsOpen());
  for (int value : {1, 3, 2}) {
    descending.Insert(value);
    copy.Insert(value);
  }
  EXPECT_EQ(Chain(descending), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Chain(copy), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(copy.Iteration()->Policy->OrderPart->Ordering(), Orderable::ORDER_DESCENDING);
}

TEST(List, OrderedInsertAgreesWithAStableOrder) {
  // The fixed seed makes a failing run repeatable by its number.
  std::mt19937 random(7);
  for (int run = 0; run < 300; ++run) {
    // A range of 2 makes nearly all keys equal, 6 gives many repeats, and 1000 leaves most keys
    // distinct.
    const int range = run % 3 == 0 ? 2 : run % 3 == 1 ? 6 : 1000;
    RankedList ascending(Orderable::ORDER_ASCENDING);
    RankedList descending(Orderable::ORDER_DESCENDING);
    std::vector<Ranked> items;
    for (int tag = 0, size = int(random() % 40); tag < size; ++tag) {
      items.emplace_back(int(random() % range), tag);
      ascending.Insert(items.back());
      descending.Insert(items.back());
    }
    std::vector<Ranked> up = items;
    std::stable_sort(up.begin(), up.end(), [](const Ranked& a, const Ranked& b) { return a.Key < b.Key; });
    // Descending puts a later equal element first.
    std::vector<Ranked> down(items.rbegin(), items.rend());
    std::stable_sort(down.begin(), down.end(), [](const Ranked& a, const Ranked& b) { return a.Key > b.Key; });
    std::vector<int> upTags, downTags;
    for (const Ranked& item : up)
      upTags.push_back(item.Tag);
    for (const Ranked& item : down)
      downTags.push_back(item.Tag);
    ASSERT_EQ(Tags(ascending), upTags) << "run " << run;
    ASSERT_EQ(Tags(descending), downTags) << "run " << run;
  }
}

TEST(List, SelectComparesInTheListsMode) {
  List<Key> keys;
  keys.Append(Key("alpha"));
  keys.Append(Key("Beta"));
  EXPECT_EQ(keys.Select(Key("BETA"), Sorrel::System::COMPARE_DEFAULT).Reference().Text, "Beta");
  EXPECT_FALSE(keys.Select(Key("BETA"), Sorrel::System::COMPARE_EXACT));
  // No mode is passed, and the case differs, so this match shows that Remove uses the list's own
  // mode.
  EXPECT_EQ(keys.Remove(Key("ALPHA")).Reference().Text, "alpha");
  EXPECT_EQ(keys.Count, 1);
}

TEST(List, OrderedSelectSearchesByHalves) {
  RankedList list(Orderable::ORDER_ASCENDING);
  for (int key = 0; key < 64; ++key)
    list.Insert(Ranked(key, key));
  list.Insert(Ranked(40, 100));

  ByKey::Comparisons = 0;
  Iterand<Ranked> found = list.Select(Ranked(17, -1), Sorrel::System::COMPARE_CASELESS);
  EXPECT_EQ(found.Reference().Tag, 17);
  // Seven halvings can cover up to 127 entries and the list has 65; a walk from First would need
  // 18 comparisons to reach key 17.
  EXPECT_LE(ByKey::Comparisons, 7);
  // Misses beyond both ends: the keys run from 0 to 63.
  EXPECT_FALSE(list.Select(Ranked(70, -1), Sorrel::System::COMPARE_CASELESS));
  EXPECT_FALSE(list.Select(Ranked(-1, -1), Sorrel::System::COMPARE_CASELESS));

  // Any other mode walks from First, and so finds the first of equals.
  EXPECT_EQ(list.Select(Ranked(40, -1), Sorrel::System::COMPARE_DEFAULT).Reference().Tag, 40);
  EXPECT_EQ(list.Remove(Ranked(63, -1)).Reference().Tag, 63);
  EXPECT_EQ(list.Count, 64);

  // An invalid order walks from First as well: halving 3, 1, 2 would miss 2.
  List<int> odd(5);
  // Append puts entries at the end whatever the order is, which is how this list gets out of
  // order.
  for (int value : {3, 1, 2})
    odd.Append(value);
  EXPECT_TRUE(odd.Select(2, Sorrel::System::COMPARE_CASELESS));
  EXPECT_TRUE(odd.Remove(2));
  EXPECT_EQ(Chain(odd), (std::vector<int>{3, 1}));
}

TEST(List, AnInvalidOrderLosesNothing) {
  Counting::Counts counts;
  List<Counting> odd(5);
  // The first entry has nothing to be compared with, so it goes in even under an invalid order.
  // The capture starts after it.
  odd.Insert(Counting(1));
  EXPECT_EQ(Values(odd), (std::vector<int>{1}));

  ErrorCapture capture;
  EXPECT_FALSE(odd.Insert(Counting(2)));

  List<Counting> source;
  source.Append(Counting(3));
  source.Append(Counting(4));
  Iterand<Counting> removed = source.RemoveAt(0);
  EXPECT_FALSE(odd.Insert(removed));
  // The refused Insert must leave the element with the Iterand.
  EXPECT_EQ(removed.Reference().Value, 3);
  // Transfer must not unlink the entry before it is accepted, or the 4 would be lost from both
  // lists.
  odd.Transfer(source.Select(0), source);
  EXPECT_EQ(Values(source), (std::vector<int>{4}));
  odd.Merge(source);
  EXPECT_EQ(Values(source), (std::vector<int>{4}));
  EXPECT_EQ(Values(odd), (std::vector<int>{1}));

  const std::string& text = capture.Text();
  const std::string line = "List:Insert - Insert failed, an invalid order was specified.\n";
  int lines = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    ++lines;
  EXPECT_EQ(lines, 4);
  // The test never calls Sort itself, so this message has to come from inside one of the calls
  // above.
  EXPECT_NE(text.find("List:Sort - Sort failed, an invalid order was specified.\n"), std::string::npos);

  // The Iterand still holds the removed element, so it must be emptied before the live count can
  // reach zero.
  removed = Iterand<Counting>();
  odd.Clear();
  source.Clear();
  EXPECT_EQ(counts.Live(), 0);
}

TEST(List, MergeSortsWhenTheListHadEntries) {
  List<int> into(Orderable::ORDER_ASCENDING);
  List<int> other = Of({3, 1, 2});
  into.Merge(other);
  // An empty list takes the entries as they come, even when its order is ascending.
  EXPECT_EQ(Chain(into), (std::vector<int>{3, 1, 2}));

  List<int> sorted(Orderable::ORDER_ASCENDING);
  sorted.Insert(5);
  sorted.Insert(0);
  List<int> more = Of({4, 6, 1});
  sorted.Merge(more);
  EXPECT_EQ(Chain(sorted), (std::vector<int>{0, 1, 4, 5, 6}));

  List<int> plain = Of({9});
  List<int> rest = Of({3, 1});
  plain.Merge(rest);
  // Without an order the merged entries just follow those already there.
  EXPECT_EQ(Chain(plain), (std::vector<int>{9, 3, 1}));
}
