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
using Sorrel::Test::Chain;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Counting;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Key;
using Sorrel::Test::Of;
using Sorrel::Test::Values;

namespace {

// An element ordered by Key alone (through the policy below); Tag tells
// equal keys apart.
struct Ranked {
  Ranked() = default;
  Ranked(int key, int tag) : Key(key), Tag(tag) {}

  int Key = 0;
  int Tag = 0;
};

// Compares Ranked elements by key, whatever the mode, and counts the
// comparisons made.
class ByKey : public Policy::Comparer<Ranked> {
public:
  using Policy::Comparer<Ranked>::Comparer;
  using Policy::Comparer<Ranked>::Compare;

  int Compare(const Ranked& left, const Ranked& right) override {
    ++Comparisons;
    return (left.Key > right.Key) - (left.Key < right.Key);
  }
  int Compare(const Ranked& left, const Ranked& right, int) override { return Compare(left, right); }

  static inline int64_t Comparisons = 0;
};

using Ranking = Policy::Default<Ranked, ByKey>;
using RankedList = List<Ranked, Ranking>;

std::vector<int> Tags(const Abstract::LinkedList<Ranked, Ranking>& list) {
  std::vector<int> tags;
  for (const Ranked& item : Chain(list))
    tags.push_back(item.Tag);
  return tags;
}

} // namespace

// Order ---------------------------------------------------------------------------

TEST(List, OrderedInsertKeepsTheOrder) {
  List<int> unordered;
  for (int value : {3, 1, 2})
    unordered.Insert(value);
  EXPECT_EQ(Chain(unordered), (std::vector<int>{3, 1, 2}));

  RankedList ascending(Orderable::ORDER_ASCENDING);
  RankedList descending(Orderable::ORDER_DESCENDING);
  for (Ranked item : {Ranked(3, 0), Ranked(1, 1), Ranked(2, 2), Ranked(2, 3), Ranked(9, 4)}) {
    ascending.Insert(item);
    descending.Insert(item);
  }
  // Equal elements: after the ones there (ascending), before them
  // (descending).
  EXPECT_EQ(Tags(ascending), (std::vector<int>{1, 2, 3, 0, 4}));
  EXPECT_EQ(Tags(descending), (std::vector<int>{4, 0, 3, 2, 1}));
}

TEST(List, OrderedInsertAgreesWithAStableOrder) {
  std::mt19937 random(7);
  for (int run = 0; run < 300; ++run) {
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
  EXPECT_LE(ByKey::Comparisons, 7);
  EXPECT_FALSE(list.Select(Ranked(70, -1), Sorrel::System::COMPARE_CASELESS));
  EXPECT_FALSE(list.Select(Ranked(-1, -1), Sorrel::System::COMPARE_CASELESS));

  // Any other mode walks from First, and so finds the first of equals.
  EXPECT_EQ(list.Select(Ranked(40, -1), Sorrel::System::COMPARE_DEFAULT).Reference().Tag, 40);
  EXPECT_EQ(list.Remove(Ranked(63, -1)).Reference().Tag, 63);
  EXPECT_EQ(list.Count, 64);

  // An invalid order walks from First as well: halving 3, 1, 2 would miss 2.
  List<int> odd(5);
  for (int value : {3, 1, 2})
    odd.Append(value);
  EXPECT_TRUE(odd.Select(2, Sorrel::System::COMPARE_CASELESS));
  EXPECT_TRUE(odd.Remove(2));
  EXPECT_EQ(Chain(odd), (std::vector<int>{3, 1}));
}

TEST(List, AnInvalidOrderLosesNothing) {
  Counting::Counts counts;
  List<Counting> odd(5);
  odd.Insert(Counting(1));
  EXPECT_EQ(Values(odd), (std::vector<int>{1}));

  ErrorCapture capture;
  EXPECT_FALSE(odd.Insert(Counting(2)));

  List<Counting> source;
  source.Append(Counting(3));
  source.Append(Counting(4));
  Iterand<Counting> removed = source.RemoveAt(0);
  EXPECT_FALSE(odd.Insert(removed));
  EXPECT_EQ(removed.Reference().Value, 3);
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
  EXPECT_NE(text.find("List:Sort - Sort failed, an invalid order was specified.\n"), std::string::npos);

  removed = Iterand<Counting>();
  odd.Clear();
  source.Clear();
  EXPECT_EQ(counts.Live(), 0);
}

TEST(List, MergeSortsWhenTheListHadEntries) {
  List<int> into(Orderable::ORDER_ASCENDING);
  List<int> other = Of({3, 1, 2});
  into.Merge(other);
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
  EXPECT_EQ(Chain(plain), (std::vector<int>{9, 3, 1}));
}

// Sorting -------------------------------------------------------------------------

TEST(List, SortIsStableInBothOrders) {
  RankedList list = Of<Ranked, Ranking>({Ranked(2, 0), Ranked(1, 1), Ranked(2, 2), Ranked(0, 3)});
  list.Sort(Orderable::ORDER_ASCENDING);
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 0, 2}));
  list.Sort(Orderable::ORDER_DESCENDING);
  EXPECT_EQ(Tags(list), (std::vector<int>{0, 2, 1, 3}));
  list.Sort(Orderable::ORDER_NONE);
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 0, 2}));

  ErrorCapture capture;
  list.Sort(5);
  RankedList empty;
  empty.Sort(5);
  empty.Sort();
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 0, 2}));
  const std::string& text = capture.Text();
  const std::string line = "List:Sort - Sort failed, an invalid order was specified.\n";
  const size_t first = text.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find(line, first + 1), std::string::npos);
}

TEST(List, SortAgreesWithStableSort) {
  std::mt19937 random(12345);
  for (int run = 0; run < 3000; ++run) {
    const int range = run % 3 == 0 ? 2 : run % 3 == 1 ? 6 : 1000;
    const int order = run % 2 ? Orderable::ORDER_DESCENDING : Orderable::ORDER_ASCENDING;
    RankedList list;
    std::vector<Ranked> items;
    for (int tag = 0, size = int(random() % 60); tag < size; ++tag) {
      items.emplace_back(int(random() % range), tag);
      list.Append(items.back());
    }
    // Read a position first: the sort must forget it.
    if (list.Count > 2)
      list.Select(1);
    list.Sort(order);
    std::stable_sort(items.begin(), items.end(), [order](const Ranked& a, const Ranked& b) {
      return order == Orderable::ORDER_ASCENDING ? a.Key < b.Key : a.Key > b.Key;
    });
    std::vector<int> tags;
    for (const Ranked& item : items)
      tags.push_back(item.Tag);
    ASSERT_EQ(Tags(list), tags) << "run " << run;
    for (int at = 0; at < list.Count; ++at)
      ASSERT_EQ(list.Select(at).Reference().Tag, tags[at]);
  }
}

TEST(List, SortOfIncreasingInputMakesTwoComparisonsPerEntryAfterTheFirst) {
  for (int size : {1, 2, 10, 1000}) {
    SCOPED_TRACE(size);
    RankedList list;
    for (int key = 0; key < size; ++key)
      list.Append(Ranked(key, key));
    ByKey::Comparisons = 0;
    list.Sort(Orderable::ORDER_ASCENDING);
    EXPECT_EQ(ByKey::Comparisons, 2 * (size - 1));
    EXPECT_EQ(list.First->Prev, nullptr);
    EXPECT_EQ(list.Last->Next, nullptr);
    EXPECT_EQ(int(Tags(list).size()), size);
  }
}

// Sort against a plain stable insertion sort written here ---------------------

namespace {

// Keys in the input orders that matter to a sort.
std::vector<int> Shaped(int shape, int size, std::mt19937& random) {
  std::vector<int> keys;
  for (int low = 0, high = size - 1; shape == 0 && low <= high; ++low, --high) {
    keys.push_back(low);
    if (low != high)
      keys.push_back(high);
  }
  for (int i = 0; shape != 0 && i < size; ++i) {
    if (shape == 1)
      keys.push_back(i);
    else if (shape == 2)
      keys.push_back(size - i);
    else
      keys.push_back(int(random() % unsigned(shape == 3 ? 2 : size / 4 + 1)));
  }
  return keys;
}

const char* ShapeName(int shape) {
  static const char* const names[] = {"organ pipe", "ascending", "descending", "two values", "repeated keys"};
  return names[shape];
}

// Stable: an item moves before another only when it orders strictly before.
template <typename T, typename Before> std::vector<T> InsertionSorted(std::vector<T> items, Before before) {
  for (size_t i = 1; i < items.size(); ++i)
    for (size_t j = i; j > 0 && before(items[j], items[j - 1]); --j)
      std::swap(items[j], items[j - 1]);
  return items;
}

} // namespace

TEST(List, SortAgreesWithAPlainStableSort) {
  std::mt19937 random(99);
  for (int shape = 0; shape < 5; ++shape)
    for (int size : {0, 1, 2, 3, 15, 16, 17, 33, 100, 1000})
      for (int order : {Orderable::ORDER_ASCENDING, Orderable::ORDER_DESCENDING}) {
        SCOPED_TRACE(std::string(ShapeName(shape)) + ", " + std::to_string(size) +
                     (order == Orderable::ORDER_ASCENDING ? ", ascending" : ", descending"));
        const std::vector<int> keys = Shaped(shape, size, random);
        const bool up = order == Orderable::ORDER_ASCENDING;

        // Sorted as entries, by a comparer of the test's own; the tags tell
        // equal keys apart.
        RankedList ranked;
        std::vector<Ranked> items;
        for (int key : keys) {
          items.emplace_back(key, int(items.size()));
          ranked.Append(items.back());
        }
        ranked.Sort(order);
        std::vector<int> tags;
        for (const Ranked& item : InsertionSorted(items, [up](const Ranked& a, const Ranked& b) {
               return up ? a.Key < b.Key : a.Key > b.Key;
             }))
          tags.push_back(item.Tag);
        ASSERT_EQ(Tags(ranked), tags);

        // Sorted as keys beside their entries (pointers under the library's
        // own comparer): equal texts, different objects.
        std::vector<Key> storage;
        storage.reserve(keys.size());
        for (int key : keys)
          storage.emplace_back(std::to_string(100000 + key).c_str());
        List<Key*> pointers;
        std::vector<Key*> expected;
        for (Key& key : storage) {
          pointers.Append(&key);
          expected.push_back(&key);
        }
        pointers.Sort(order);
        expected = InsertionSorted(expected, [up](Key* a, Key* b) {
          const int compared = a->Compare(*b, Sorrel::System::COMPARE_CASELESS);
          return up ? compared < 0 : compared > 0;
        });
        ASSERT_EQ(Chain(pointers), expected);
      }
}
