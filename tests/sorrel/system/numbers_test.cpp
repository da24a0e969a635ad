/*
 * Checks the statistics over a Numbers array, the conversion of ints to digits in a given radix,
 * and the infinity and NaN constants. The statistics read the array as doubles, and Mode also
 * sorts it in place, so the order of calls matters to whoever looks at the elements afterwards.
 * Text comes in two forms, one that fills a caller's buffer without a terminator and one that
 * returns a String with a sign and, for short results, a leading zero.
 */
#include "sorrel/system/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Sorrel::System;

namespace {

// Each value is appended as a double, so these arrays hold a single type; the sorting test builds
// its mixed array by hand.
Numbers Of(std::initializer_list<double> values) {
  Numbers numbers;
  for (double value : values)
    numbers.Append(Number(value));
  return numbers;
}

// Converting to double hides each element's own type, which is why the sorting test also looks at
// Type and Size.
std::vector<double> Values(const Numbers& numbers) {
  std::vector<double> values;
  for (int index = 0; index < numbers.Size; ++index)
    values.push_back(static_cast<double>(numbers.Data[index]));
  return values;
}

} // namespace

TEST(Numbers, Statistics) {
  struct Case {
    std::initializer_list<double> Values;
    double Sum, Mean, Minimum, Maximum, Mode, Variance;
  };
  // Variance here is the sum of the squared distances from the mean, not divided by the count: 1,
  // 2, 3 gives 1 + 0 + 1 = 2. When several values are equally frequent the mode is the smallest,
  // so 1, 1, 2, 2 gives 1. Values within the tolerance form one run that is reported by its first
  // member, as with 1.0 and 1.000001.
  const Case cases[] = {
      {{}, 0, 0, 0, 0, 0, 0},
      {{-2, -4}, -6, -3, -4, -2, -4, 2},
      {{1, 2, 3}, 6, 2, 1, 3, 1, 2},
      {{1, 2, 2}, 5, 5.0 / 3, 1, 2, 2, 2.0 / 3},
      {{3, 1, 3, 1, 1}, 9, 1.8, 1, 3, 1, 4.8},
      {{1, 1, 2, 2}, 6, 1.5, 1, 2, 1, 1},
      {{1.0, 1.000001, 2.0}, 4.000001, 4.000001 / 3, 1, 2, 1, 0.666666000000667},
      {{7}, 7, 7, 7, 7, 7, 0},
      // Nothing passes the start values, so both answer 0.0.
      {{DBL_MAX}, DBL_MAX, DBL_MAX, 0, DBL_MAX, DBL_MAX, 0},
      {{-DBL_MAX}, -DBL_MAX, -DBL_MAX, -DBL_MAX, 0, -DBL_MAX, 0},
      // A leading run within the tolerance of 0.0 counts as 0.0.
      {{0.000005}, 0.000005, 0.000005, 0.000005, 0.000005, 0, 0},
  };
  for (const Case& c : cases) {
    Numbers numbers = Of(c.Values);
    const std::string name = ::testing::PrintToString(std::vector<double>(c.Values));
    EXPECT_DOUBLE_EQ(numbers.Sum(), c.Sum) << name;
    EXPECT_DOUBLE_EQ(numbers.Mean(), c.Mean) << name;
    EXPECT_DOUBLE_EQ(numbers.Minimum(), c.Minimum) << name;
    EXPECT_DOUBLE_EQ(numbers.Maximum(), c.Maximum) << name;
    EXPECT_NEAR(numbers.Variance(), c.Variance, 1e-9) << name;
    EXPECT_NEAR(numbers.Deviation(), std::sqrt(c.Variance), 1e-9) << name;
    // Asked last because Mode sorts the array; the checks above see the numbers in the order of
    // the table.
    EXPECT_DOUBLE_EQ(numbers.Mode(), c.Mode) << name;
  }

  Numbers sorted = Of({3, 1, 3, 1, 1});
  sorted.Mode();
  EXPECT_EQ(Values(sorted), (std::vector<double>{1, 1, 1, 3, 3})) << "Mode sorts in place";
}

TEST(Numbers, SortingKeepsEveryNumberWhole) {
  // Array's own sort would assign 2.5 into an int's place and make it 2.
  Numbers numbers;
  numbers.Append(Number(2.5));
  numbers.Append(Number(1));
  numbers.Append(Number(5L));
  numbers.Append(Number(3));
  EXPECT_EQ(numbers.Mode(), 1.0);
  EXPECT_EQ(Values(numbers), (std::vector<double>{1, 2.5, 3, 5}));
  // The double now stands second and the 64-bit integer last, each with its type and size, so the
  // sort moved whole numbers and did not assign values between places.
  EXPECT_EQ(numbers.Data[1].Type, Number::TYPE_DOUBLE);
  EXPECT_EQ(numbers.Data[3].Size, 8);

  // Both bounds are indexes. With four numbers the last valid one is 3, so an upper bound of 4 is
  // already outside.
  numbers.Sort(-1, 3);
  numbers.Sort(0, 4);
  EXPECT_EQ(Values(numbers), (std::vector<double>{1, 2.5, 3, 5}))
      << "bounds outside the array sort nothing";
}

TEST(Numbers, TextIntoABuffer) {
  struct Case {
    int Value, Radix, Count;
    Numbers::TextWidth Width;
    std::string Text;
  };
  // TEXT_FIXED writes exactly Count digits, padding with zeros or dropping the high ones, and uses
  // the magnitude of a negative value. TEXT_FREE writes only the digits needed, at most Count,
  // which leaves nothing for 0 or a negative value. Digits above 9 continue after '9' in the
  // character table: 255 in radix 16 is 15 and 15, and 48 + 15 is '?'.
  const Case cases[] = {
      {7, 10, 3, Numbers::TEXT_FIXED, "007"},
      {1234, 10, 2, Numbers::TEXT_FIXED, "34"},
      {255, 16, 8, Numbers::TEXT_FREE, "??"},
      {0, 10, 8, Numbers::TEXT_FREE, ""},
      {123456, 10, 3, Numbers::TEXT_FREE, "456"},
      {123456, 10, 8, Numbers::TEXT_FREE, "123456"},
      {5, 2, 8, Numbers::TEXT_FREE, "101"},
      {-5, 10, 3, Numbers::TEXT_FIXED, "005"},
      {-5, 10, 3, Numbers::TEXT_FREE, ""},
      {INT_MIN, 10, 10, Numbers::TEXT_FIXED, "2147483648"},
      {5, 10, 0, Numbers::TEXT_FIXED, ""},
      {5, 10, -1, Numbers::TEXT_FIXED, ""},
      {5, 0, 3, Numbers::TEXT_FIXED, ""},
      {5, 1, 3, Numbers::TEXT_FIXED, ""},
      {5, 0, 3, Numbers::TEXT_FREE, ""},
      {5, 1, 3, Numbers::TEXT_FREE, ""},
  };
  for (const Case& c : cases) {
    char buffer[16];
    // The filler makes a stray write visible right after the result. The largest Count is 10, so
    // buffer[written] stays within the 16 bytes.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    const int written = Numbers::Text(c.Value, c.Radix, buffer, c.Count, c.Width);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(written)), c.Text)
        << c.Value << " radix " << c.Radix << " count " << c.Count;
    EXPECT_EQ(buffer[written], '#') << "no terminator, nothing more";
  }
  EXPECT_EQ(Numbers::Text(5, 10, nullptr, 3, Numbers::TEXT_FIXED), 0);
}

TEST(Numbers, TextAsAString) {
  // Digits past 9 are the characters after '9', cut to a byte.
  const auto digit = [](unsigned value) { return static_cast<char>((48u + value) & 0xFF); };
  struct Case {
    int Value, Radix;
    std::string Text;
  };
  // A leading zero is added to 5, 123 and 0, but not to 123456. In radix 65536, INT_MAX splits
  // into 32767 * 65536 + 65535, two digits whose characters are cut to a byte. INT_MIN needs the
  // magnitude 2147483648, which an int cannot hold.
  const Case cases[] = {
      {5, 10, "05"},
      {123, 10, "0123"},
      {123456, 10, "123456"},
      {0, 10, "00"},
      {-5, 10, "-05"},
      {INT_MIN, 10, "-2147483648"},
      {INT_MAX, 2, "1111111111111111111111111111111"},
      {255, 16, "??"},
      {5, 0, ""},
      {5, 1, ""},
      {INT_MAX, 65536, {digit(32767), digit(65535)}},
      {INT_MIN, 65536, {'-', digit(32768), digit(0)}},
      {INT_MAX, INT_MAX, "10"},
      // q x q passes the int range from radix 216 up.
      {46656, 216, "0100"},
  };
  for (const Case& c : cases) {
    const String text = Numbers::Text(c.Value, c.Radix);
    // The result for a radix below 2 is empty and its Data may be null, which std::string must not
    // be given.
    EXPECT_EQ(std::string(text.Data ? text.Data : "", static_cast<size_t>(text.Size)), c.Text)
        << c.Value << " radix " << c.Radix;
  }
}

TEST(Numbers, InfinityAndNotANumber) {
  static_assert(Numbers::Infinity() > DBL_MAX);
  EXPECT_GT(Numbers::Infinity(), DBL_MAX);
  EXPECT_GT(Numbers::Infinity<float>(), FLT_MAX);
  EXPECT_LT(-Numbers::Infinity(), -DBL_MAX);
  const double nan = Numbers::NaN();
  const float nanFloat = Numbers::NaN<float>();
  // NaN is the one value that differs from itself, so this comparison is the test for it.
  EXPECT_NE(nan, nan);
  EXPECT_NE(nanFloat, nanFloat);
  EXPECT_FALSE(std::signbit(nan)) << "prints as nan, not -nan";
}

// The named constants are usable in constant expressions.
static_assert(FloatInfinity > FLT_MAX && FloatNegativeInfinity < -FLT_MAX);
static_assert(DoubleInfinity > DBL_MAX && DoubleNegativeInfinity < -DBL_MAX);
// Checked while compiling, so a constant that is not a NaN stops the build and not just a test.
static_assert(FloatNaN != FloatNaN && DoubleNaN != DoubleNaN);
