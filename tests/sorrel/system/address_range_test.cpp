#include "sorrel/system/address_range.h"

#include <gtest/gtest.h>

#include <memory>

using Sorrel::System::AddressRange;

TEST(AddressRange, TestsOfWhereBytesLie) {
  const char text[16] = {};
  const AddressRange buffer(text + 4, 8); // bytes 4 to 11
  struct Case {
    int from, size;
    bool overlaps, touches, reaches, within;
  };
  const Case cases[] = {
      {0, 4, false, true, false, false},    // ends where the buffer starts
      {0, 5, true, true, true, false},      // shares byte 4
      {4, 0, false, true, true, true},      // empty, at the start
      {6, 0, true, true, true, true},       // empty, strictly inside
      {12, 0, false, true, false, true},    // empty, at the end
      {4, 8, true, true, true, true},       // the buffer itself
      {11, 3, true, true, true, false},     // starts on the last byte
      {12, 2, false, true, false, false},   // starts right behind it
      {13, 2, false, false, false, false},  // one byte apart
      {2, 12, true, true, true, false},     // spans it
      {6, -3, true, true, true, true},      // a negative size is empty
  };
  for (const Case& c : cases) {
    const AddressRange range(text + c.from, c.size);
    EXPECT_EQ(range.Overlaps(buffer), c.overlaps) << c.from << "+" << c.size;
    EXPECT_EQ(buffer.Overlaps(range), c.overlaps) << c.from << "+" << c.size;
    EXPECT_EQ(range.Touches(buffer), c.touches) << c.from << "+" << c.size;
    EXPECT_EQ(range.Reaches(buffer), c.reaches) << c.from << "+" << c.size;
    EXPECT_EQ(range.IsWithin(buffer), c.within) << c.from << "+" << c.size;
  }
  EXPECT_TRUE(buffer.Holds(text + 4));
  EXPECT_TRUE(buffer.Holds(text + 11));
  EXPECT_FALSE(buffer.Holds(text + 12));
  EXPECT_FALSE(buffer.Holds(text + 3));
  EXPECT_FALSE(AddressRange(nullptr, 0).Holds(nullptr)) << "an empty range holds nothing";
}

// A heap block and a stack array lie far apart: the comparison must use the
// full addresses.
TEST(AddressRange, RangesFarApartAreApart) {
  const auto heap = std::make_unique<char[]>(64);
  const char stack[64] = {};
  const AddressRange a(heap.get(), 64), b(stack, 64);
  EXPECT_FALSE(a.Overlaps(b));
  EXPECT_FALSE(a.Touches(b));
  EXPECT_FALSE(a.Reaches(b));
  EXPECT_FALSE(a.IsWithin(b));
  EXPECT_FALSE(b.Holds(heap.get()));
}
