/*
 * Checks that sorting a list is correct and stable, against results written by hand,
 * std::stable_sort and a plain insertion sort defined here. Equal keys are told apart by tags, by
 * object addresses or by entry addresses, depending on the element type. Other tests cover invalid
 * orders, the number of comparisons and the links at both ends of the chain. The broadest test
 * builds keys in several shapes and sizes and runs them through every element type in both
 * directions.
 */
#include "sorrel/structure/list.h"

#include "support/console_capture.h"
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
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Key;
using Sorrel::Test::Of;
using Sorrel::Test::Ranked;
using Sorrel::Test::RankedList;
using Sorrel::Test::Ranking;
using Sorrel::Test::Tags;

// Sorting -------------------------------------------------------------------------

TEST(List, SortIsStableInBothOrders) {
  RankedList list = Of<Ranked, Ranking>({Ranked(2, 0), Ranked(1, 1), Ranked(2, 2), Ranked(0, 3)});
  list.Sort(Orderable::ORDER_ASCENDING);
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 0, 2}));
  list.Sort(Orderable::ORDER_DESCENDING);
  // Equal keys keep tags 0, 2 in this direction too, so the result is not the ascending chain
  // reversed, which would begin 2, 0.
  EXPECT_EQ(Tags(list), (std::vector<int>{0, 2, 1, 3}));
  // ORDER_NONE gives the ascending result here.
  list.Sort(Orderable::ORDER_NONE);
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 1, 0, 2}));

  ErrorCapture capture;
  list.Sort(5);
  RankedList empty;
  // An empty list has to report the invalid order as well, hence the search for a second line
  // below.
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
    // Reads every index through Select, where a position remembered from before the sort would
    // give the wrong entry.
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
    // The counter is static and shared by all lists, so it is reset just before the sort.
    ByKey::Comparisons = 0;
    list.Sort(Orderable::ORDER_ASCENDING);
    // 1000 entries give 1998 comparisons, a single entry none.
    EXPECT_EQ(ByKey::Comparisons, 2 * (size - 1));
    EXPECT_EQ(list.First->Prev, nullptr);
    EXPECT_EQ(list.Last->Next, nullptr);
    // Walking the chain has to meet every entry, so a lost link shows up here.
    EXPECT_EQ(int(Tags(list).size()), size);
  }
}

// Sort against a plain stable insertion sort written here ---------------------

namespace {

// Keys in the input orders that matter to a sort.
std::vector<int> Shaped(int shape, int size, std::mt19937& random) {
  std::vector<int> keys;
  // Takes keys from both ends in turn: size 5 gives 0, 4, 1, 3, 2, with the middle key added once.
  // The shape test in each loop's condition lets only one of the two loops run.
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
  // Indexed by shape, so the names must stay in the order of the branches in Shaped, and shape
  // must be 0 to 4.
  static const char* const names[] = {"organ pipe", "ascending", "descending", "two values", "repeated keys"};
  return names[shape];
}

// Stable: an item moves before another only when it orders strictly before.
template <typename T, typename Before> std::vector<T> InsertionSorted(std::vector<T> items, Before before) {
  // Takes quadratic time, which the largest size of 1000 still allows. An empty vector never
  // enters the loop.
  for (size_t i = 1; i < items.size(); ++i)
    for (size_t j = i; j > 0 && before(items[j], items[j - 1]); --j)
      std::swap(items[j], items[j - 1]);
  return items;
}

// Sorted as raw numbers: the entries tell equal numbers apart. The keys are
// centred on zero and scaled, so that both signs and every byte occur.
template <typename N> void ExpectNumbersSortedStably(const std::vector<int>& keys, N scale, int order) {
  SCOPED_TRACE(sizeof(N));
  using Item = std::pair<N, const void*>;
  List<N> list;
  std::vector<Item> expected;
  for (int key : keys) {
    list.Append(N(N(key - int(keys.size()) / 2) * scale));
    // The value is read back from the entry, so a number narrowed to fit N is the same on both
    // sides. Pairing it with the entry's address also means that Sort must relink entries and not
    // swap their elements.
    expected.emplace_back(list.Last->Element(), list.Last);
  }
  list.Sort(order);
  const bool up = order == Orderable::ORDER_ASCENDING;
  expected = InsertionSorted(expected, [up](const Item& a, const Item& b) {
    return up ? a.first < b.first : a.first > b.first;
  });
  std::vector<Item> actual;
  for (auto* entry = list.First; entry; entry = entry->Next)
    actual.emplace_back(entry->Element(), entry);
  ASSERT_EQ(actual, expected);
}

} // namespace

TEST(List, SortAgreesWithAPlainStableSort) {
  std::mt19937 random(99);
  for (int shape = 0; shape < 5; ++shape)
    for (int size : {0, 1, 2, 3, 15, 16, 17, 33, 100, 1000})
      for (int order : {Orderable::ORDER_ASCENDING, Orderable::ORDER_DESCENDING}) {
        SCOPED_TRACE(std::string(ShapeName(shape)) + ", " + std::to_string(size) +
                     (order == Orderable::ORDER_ASCENDING ? ", ascending" : ", descending"));
        // Drawn anew for each order, so the two directions get different keys in the random
        // shapes.
        const std::vector<int> keys = Shaped(shape, size, random);
        const bool up = order == Orderable::ORDER_ASCENDING;

        // Sorted as entries, by a comparer of the test's own; the tags tell
        // equal keys apart.
        RankedList ranked;
        std::vector<Ranked> items;
        for (int key : keys) {
          // The tag is the item's index, since the size is read before the item is added.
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
        // Adding 100000 gives every text six digits, so text order matches number order: 7 becomes
        // 100007 and sorts before 100010.
        for (int key : keys)
          storage.emplace_back(std::to_string(100000 + key).c_str());
        List<Key*> pointers;
        std::vector<Key*> expected;
        // Addresses are taken only once storage is complete, because growth could move the keys.
        for (Key& key : storage) {
          pointers.Append(&key);
          expected.push_back(&key);
        }
        pointers.Sort(order);
        expected = InsertionSorted(expected, [up](Key* a, Key* b) {
          const int compared = a->Compare(*b, Sorrel::System::COMPARE_CASELESS);
          return up ? compared < 0 : compared > 0;
        });
        // Compares addresses and not texts, so equal keys in swapped places would fail.
        ASSERT_EQ(Chain(pointers), expected);

        ExpectNumbersSortedStably<int>(keys, 1, order);
        ExpectNumbersSortedStably<signed char>(keys, 1, order);
        // This scale spreads a key over high and low bytes alike: key 1 becomes 2 to the power 40,
        // plus 3.
        ExpectNumbersSortedStably<long long>(keys, (1LL << 40) + 3, order);
      }
}
