/*
 * Checks Array::Sort against two references: std::sort for the resulting order, and a quicksort
 * kept here for the exact places of elements that compare equal. The second needs keys that are
 * equal to the sort yet distinguishable by their text. When the reference runs past its depth
 * limit, its placement no longer applies, and the test then asks for sorted order and unchanged
 * contents instead.
 */
#include "sorrel/structure/array.h"

#include "support/array_check.h"
#include "support/key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace Sorrel::Structure;
using Sorrel::System::COMPARE_CASELESS;
using Sorrel::Test::ArrayOf;
using Sorrel::Test::Contents;
using Sorrel::Test::Key;

TEST(Array, SortsLikeTheStandardSort) {
  Array<int> example = ArrayOf({3, 1, 2, 1});
  example.Sort(0, example.Size - 1);
  EXPECT_EQ(Contents(example), (std::vector<int>{1, 1, 2, 3}));
  example.Sort(2, 1);
  example.Sort(1, 1);
  EXPECT_EQ(Contents(example), (std::vector<int>{1, 1, 2, 3}));

  std::mt19937 random(20240607);
  // Small ranges force many duplicates: a range of 2 yields just -1 and 0. Sizes run from 0 to 59,
  // so empty arrays are sorted too, with a last index of -1.
  for (int range : {2, 6, 1000}) {
    for (int round = 0; round < 1000; ++round) {
      std::vector<int> values(random() % 60);
      for (int& value : values)
        value = int(random() % unsigned(range)) - range / 2;
      Array<int> array;
      for (int value : values)
        array.Append(value);
      array.Sort(0, array.Size - 1);
      std::sort(values.begin(), values.end());
      ASSERT_EQ(Contents(array), values) << "range " << range << ", round " << round;
    }
  }
  // A part of the array only.
  Array<int> part = ArrayOf({9, 5, 3, 7, 0});
  part.Sort(1, 3);
  EXPECT_EQ(Contents(part), (std::vector<int>{9, 3, 5, 7, 0}));
}

namespace {

// The quicksort Array::Sort keeps, as written for it, over a vector: it
// answers false once its recursion went deeper than Sort lets it go, where
// Sort finishes by a heap sort instead.
bool Quicksort(std::vector<Key>& keys, int first, int last, int depth, int limit) {
  auto order = [&keys](int a, int b) { return keys[size_t(a)].Compare(keys[size_t(b)], COMPARE_CASELESS); };
  while (first < last) {
    // Turns of the loop count towards the depth as well as recursive calls, so a run of lopsided
    // splits reaches the limit without any recursion.
    if (++depth > limit)
      return false;
    int p = (first + last) / 2, i = first, j = last;
    while (j >= i) {
      while (i <= j && order(i, p) <= 0)
        ++i;
      while (i <= j && order(j, p) > 0)
        --j;
      if (i > j)
        break;
      std::swap(keys[size_t(i)], keys[size_t(j)]);
      // The pivot is known by its index, so the index has to follow when the swap moves it. Just j
      // needs the check: the scan from the left steps over the pivot, which equals itself, and
      // cannot stop on it.
      if (p == j)
        p = i;
      ++i;
      --j;
    }
    // j is now the last place holding a key not above the pivot. The pivot goes there for good and
    // is left out of both remaining parts.
    std::swap(keys[size_t(p)], keys[size_t(j)]);
    --j;
    if (std::abs(j - first) > std::abs(last - i)) {
      if (i < last && !Quicksort(keys, i, last, depth, limit))
        return false;
      last = j;
    } else {
      if (first < j && !Quicksort(keys, first, j, depth, limit))
        return false;
      first = i;
    }
  }
  return true;
}

} // namespace

TEST(Array, SortArrangesEqualElementsAsItsQuicksortWithinItsDepth) {
  // Keys that differ only in letter case are equal to the sort, so where
  // they end up shows which algorithm placed them.
  std::mt19937 random(4711);
  int same = 0, deep = 0;
  for (int round = 0; round < 2000; ++round) {
    const int size = int(random() % 80);
    // With 3 letters there are 9 different keys apart from case, with 12 there are 144. Keys equal
    // to the pivot stay on its left, so many duplicates make uneven splits and drive the reference
    // past its limit.
    const unsigned letters = round % 2 ? 3 : 12;
    std::vector<Key> keys;
    for (int i = 0; i < size; ++i) {
      std::string text(2, 'a');
      for (char& c : text)
        c = char((random() % 2 ? 'a' : 'A') + random() % letters);
      keys.emplace_back(text.c_str());
    }
    Array<Key> array;
    for (const Key& key : keys)
      array.Append(key);
    array.Sort(0, array.Size - 1);

    // Two levels per halving: a size of 79 passes 79, 39, 19, 9, 4 and 2, which gives a limit of
    // 12.
    int limit = 0;
    for (int range = size; range > 1; range >>= 1)
      limit += 2;
    std::vector<Key> reference = keys;
    if (Quicksort(reference, 0, size - 1, 0, limit)) {
      ++same;
      for (int i = 0; i < size; ++i)
        ASSERT_EQ(array.Data[i].Text, reference[size_t(i)].Text) << "round " << round << ", at " << i;
    } else {
      ++deep;
      for (int i = 1; i < size; ++i)
        ASSERT_LE(array.Data[i - 1].Compare(array.Data[i], COMPARE_CASELESS), 0) << "round " << round;
      // Order alone would not notice a key lost or doubled, so the exact texts are compared as
      // well, whatever their places.
      std::vector<std::string> sorted, expected;
      for (int i = 0; i < size; ++i)
        sorted.push_back(array.Data[i].Text);
      for (const Key& key : keys)
        expected.push_back(key.Text);
      std::sort(sorted.begin(), sorted.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(sorted, expected) << "round " << round;
    }
  }
  // Both paths were taken.
  EXPECT_GT(same, 100);
  EXPECT_GT(deep, 100);
}
