/*
 * Checks a list of record pointers that starts in four inline slots, moves to larger storage as it
 * fills and accepts indexes from the front or, when negative, from the back. The entries are
 * compared as addresses, so invented ones do.
 */
#include "sorrel/platform/wait_list.h"

#include <gtest/gtest.h>

using Sorrel::System::WaitList;
using Sorrel::System::WaitRecord;

namespace {

// Distinct fake record addresses; the list never dereferences them.
WaitRecord* Record(int n) { return reinterpret_cast<WaitRecord*>(static_cast<uintptr_t>(n) * 16); }

} // namespace

TEST(WaitList, GrowsOutOfItsInlineSlotsByThreeQuartersAndOne) {
  WaitList list;
  EXPECT_EQ(list.Capacity(), 4);
  // A full list grows from n to n + 3n/4 + 1, with the division rounded down: 4 + 3 + 1 = 8, 8 + 6
  // + 1 = 15, 15 + 11 + 1 = 27.
  const int capacities[] = {4, 4, 4, 4, 8, 8, 8, 8, 15, 15, 15, 15, 15, 15, 15, 27};
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(list.Append(Record(i + 1)));
    EXPECT_EQ(list.Capacity(), capacities[i]) << "after " << i + 1 << " entries";
  }
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(list.At(i), Record(i + 1));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 27) << "Clear keeps the storage";
  list.Free();
  EXPECT_EQ(list.Capacity(), 4);
}

TEST(WaitList, IndexesCountFromEitherEnd) {
  WaitList list;
  list.Append(Record(1));
  list.Append(Record(3));
  EXPECT_TRUE(list.Insert(1, Record(2)));
  EXPECT_TRUE(list.Insert(-1, Record(4))) << "-1 appends";
  EXPECT_TRUE(list.Insert(0, Record(0)));
  // Five entries leave six places to insert at, so 6 and -7 are the first indexes outside. Reading
  // has one place fewer, which is why At refuses 5 and -6 below.
  EXPECT_FALSE(list.Insert(6, Record(9)));
  EXPECT_FALSE(list.Insert(-7, Record(9)));
  ASSERT_EQ(list.Count(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(list.At(i), Record(i));
  EXPECT_EQ(list.At(-1), Record(4));
  EXPECT_EQ(list.At(-5), Record(0));
  EXPECT_EQ(list.At(5), nullptr);
  EXPECT_EQ(list.At(-6), nullptr);

  EXPECT_FALSE(list.Remove(1, Record(2))) << "only the given record is removed";
  EXPECT_TRUE(list.Remove(1, Record(1)));
  EXPECT_TRUE(list.Remove(-1, Record(4)));
  EXPECT_FALSE(list.Remove(3, Record(4)));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.At(0), Record(0));
  EXPECT_EQ(list.At(1), Record(2));
  EXPECT_EQ(list.At(2), Record(3));
}

TEST(WaitList, ReserveNeverShrinks) {
  WaitList list;
  EXPECT_TRUE(list.Reserve(10));
  EXPECT_EQ(list.Capacity(), 10);
  EXPECT_TRUE(list.Reserve(2));
  EXPECT_TRUE(list.Reserve(-1));
  EXPECT_EQ(list.Capacity(), 10);
}
