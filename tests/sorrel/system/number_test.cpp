/*
 * Checks what a Number does when two kinds of value meet in a comparison, assignment, product or
 * conversion, and how it hashes and prints. The left side's type decides the arithmetic, so the
 * right side is brought to that type first; a Number without a type converts to zero and takes
 * over a type when it is assigned or multiplied. Many expected values sit at the edges of 32-bit
 * and 64-bit integers, where a result has to saturate, wrap or shrink to a bare sign. Two helpers
 * build numbers from raw parts and turn printed output into a std::string.
 */
#include "sorrel/system/number.h"

#include "sorrel/system/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

using namespace Sorrel::System;

namespace {

// Expected when the left side has no type, or when the right side is neither a number nor text.
// INT_MIN itself cannot serve as the marker, because -1 compared with INT_MAX really differs by
// INT_MIN.
constexpr int NOT_COMPARABLE = INT_MIN + 1;

// Sets the type bits and the raw value directly, with no conversion, so the caller must fill the
// member of Values that matches the type. Size is not set here, and the tests that use this helper
// do not check it.
Number Typed(uint8_t type, Number::Values value) {
  Number number;
  number.Type.Assign(type);
  number.Value = value;
  return number;
}

// The text starts as "<" so that a Print which replaced the string instead of appending to it
// would show. The length is taken from Size, not from a terminator.
std::string Printed(const Number& number) {
  String text("<");
  number.Print(text);
  return std::string(text.Data, static_cast<size_t>(text.Size));
}

} // namespace

TEST(Number, ComparesNumbersAndText) {
  const Number unsignedMax = Typed(Number::TYPE_INT | Number::TYPE_UNSIGNED, {.Int = -1});
  const Number floatHalf = Typed(Number::TYPE_FLOAT, {.Float = 1.5f});
  struct Case {
    const char* Name;
    Number Left, Right;
    int Expected;
  };
  // Integers answer with their difference when it fits an int and otherwise with its sign: -2
  // against INT_MAX would be -2147483649, so -1 is expected. A difference of 2^32 has zero low
  // bits, so narrowing it too early would report equality. The right side takes the left's type,
  // which cuts 2.9 to 2. With the unsigned bit a stored -1 reads as 4294967295, hence 1 where the
  // signed case gives -2.
  const Case numbers[] = {
      {"3.0 vs 3.000001", Number(3.0), Number(3.000001), 0},
      {"3.0 vs 3.0001", Number(3.0), Number(3.0001), -1},
      {"an int cuts a double", Number(2), Number(2.9), 0},
      {"vs an untyped number", Number(5), Number(), 5},
      {"untyped vs a number", Number(), Number(5), NOT_COMPARABLE},
      {"2^32 apart", Number(int64_t{1} << 32), Number(0L), 1},
      {"2^32 apart, reversed", Number(0L), Number(int64_t{1} << 32), -1},
      {"INT64_MAX vs -1", Number(INT64_MAX), Number(-1L), 1},
      {"-1 vs INT64_MAX", Number(-1L), Number(INT64_MAX), -1},
      {"a difference of INT_MIN fits", Number(-1), Number(INT_MAX), INT_MIN},
      {"one below does not", Number(-2), Number(INT_MAX), -1},
      {"unsigned", unsignedMax, Number(1), 1},
      {"signed", Number(-1), Number(1), -2},
  };
  for (const Case& c : numbers)
    EXPECT_EQ(c.Left.Compare(c.Right, COMPARE_EXACT), c.Expected) << c.Name;

  struct TextCase {
    Number Left;
    const char* Text;
    int Expected;
  };
  // Text is parsed to suit the left number: "7" gives 5 - 7 = -2, and "1e-6" is a real within the
  // tolerance of 0.0. "4294967296" is 2^32, so a parse cut to 32 bits would see 0 and answer equal
  // instead of -1.
  for (const TextCase& c : {TextCase{Number(5), "7", -2}, TextCase{Number(0.0), "1e-6", 0},
                            TextCase{floatHalf, "1.500001", 0}, TextCase{Number(0), "4294967296", -1},
                            TextCase{Number(), "5", NOT_COMPARABLE}})
    EXPECT_EQ(c.Left.Compare(String(c.Text), COMPARE_EXACT), c.Expected) << c.Text;
  EXPECT_EQ(Number(5).Compare(Substring("3"), COMPARE_EXACT), 2);
  EXPECT_EQ(Number(5).Compare(Object(), COMPARE_EXACT), NOT_COMPARABLE);

  // COMPARE_CASELESS lets a gap of 0.000001 pass as equal, while COMPARE_IDENTITY applies no
  // tolerance.
  EXPECT_TRUE(Number(1.0).Equals(Number(1.000001), COMPARE_CASELESS));
  EXPECT_FALSE(Number(1.0).Equals(Number(1.000001), COMPARE_IDENTITY));
  EXPECT_FALSE(Number(1).Equals(Number(2), COMPARE_EXACT));
}

TEST(Number, ComparesRealsWithATolerance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double A, B;
    int Expected;
  };
  // A gap of 0.000001 is inside the tolerance and one of 0.0001 is outside. NaN gives 1 on either
  // side, so swapping the operands does not flip the sign, and this answer cannot order a list
  // that holds NaN.
  for (const Case& c : {Case{1, 1.0001, -1}, Case{1.0001, 1, 1}, Case{1, 1.000001, 0},
                        Case{nan, 1, 1}, Case{1, nan, 1}}) {
    EXPECT_EQ(Number::Compare(c.A, c.B, Number::TOLERANCE), c.Expected) << c.A << " " << c.B;
    EXPECT_EQ(Number::Compare(static_cast<float>(c.A), static_cast<float>(c.B), 0.00001f),
              c.Expected)
        << c.A << " " << c.B;
  }
}

TEST(Number, AssignmentKeepsTheTypeOnceThereIsOne) {
  Number unset;
  unset = Number(2.5);
  EXPECT_EQ(unset.Type, Number::TYPE_DOUBLE);
  EXPECT_EQ(unset.Size, 8);
  EXPECT_EQ(static_cast<double>(unset), 2.5);

  Number whole(7);
  // The type is fixed by now, so the real is converted to the int kind and loses its fraction
  // towards zero: 2.9 becomes 2, and -2.9 below becomes -2.
  whole = Number(2.9);
  EXPECT_EQ(whole.Type, Number::TYPE_INT | Number::TYPE_SIGNED);
  EXPECT_EQ(static_cast<int>(whole), 2);
  whole = -2.9;
  EXPECT_EQ(static_cast<int>(whole), -2);
  // The shift binds before the or, which makes 2^33 + 5; the low 32 bits that remain hold 5.
  whole = int64_t{1} << 33 | 5;
  EXPECT_EQ(static_cast<long long>(whole), 5) << "cut to 32 bits";
  EXPECT_EQ(whole.Size, 4);

  Number real(1.0);
  real = 3;
  EXPECT_EQ(real.Type, Number::TYPE_DOUBLE);
  EXPECT_EQ(static_cast<double>(real), 3.0);
}

TEST(Number, MultipliesInItsOwnKind) {
  struct Case {
    const char* Name;
    Number Left, Right;
    uint8_t Type;
    int Size;
    double Expected;
  };
  const uint8_t int32 = Number::TYPE_INT | Number::TYPE_SIGNED;
  const uint8_t int64 = Number::TYPE_LONG_LONG | Number::TYPE_SIGNED;
  // The product has the left side's type and the right side is converted before multiplying, so 3
  // by 2.9 is 3 * 2 = 6, not 8. An untyped left side takes the right's type with the value zero.
  // Overflow wraps to the width: twice INT_MAX is 2^32 - 2, which reads as -2, and INT_MIN by -1
  // is 2^31, which reads as INT_MIN again.
  const Case cases[] = {
      {"64-bit by -1", Number(5L), Number(-1), int64, 8, -5},
      {"untyped by an int", Number(), Number(4), int32, 4, 0},
      {"untyped by a double", Number(), Number(2.5), Number::TYPE_DOUBLE, 8, 0},
      {"int by a double", Number(3), Number(2.9), int32, 4, 6},
      {"double by an int", Number(1.5), Number(3), Number::TYPE_DOUBLE, 8, 4.5},
      {"INT64_MAX by 2 wraps", Number(INT64_MAX), Number(2), int64, 8, -2},
      {"INT_MAX by 2 wraps", Number(INT_MAX), Number(2), int32, 4, -2},
      {"INT_MIN by -1 wraps", Number(INT_MIN), Number(-1), int32, 4, INT_MIN},
  };
  for (const Case& c : cases) {
    Number product = c.Left;
    product *= c.Right;
    EXPECT_EQ(product.Type, c.Type) << c.Name;
    EXPECT_EQ(product.Size, c.Size) << c.Name;
    EXPECT_EQ(static_cast<double>(product), c.Expected) << c.Name;
  }
  Number unset;
  unset *= 3;
  EXPECT_EQ(unset.Type, int32);
}

TEST(Number, ConvertsEveryRealToEveryIntegerType) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    double Real;
    int64_t Whole;
  };
  // NaN becomes 0, and a real beyond the 64-bit range becomes the nearest limit.
  // 9223372036854775808.0 is 2^63, one more than INT64_MAX, so it has to be caught before the
  // cast, which is undefined for such a value.
  const Case cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e300, INT64_MAX},
      {infinity, INT64_MAX},
      {-1e300, INT64_MIN},
      {-infinity, INT64_MIN},
      {9223372036854775808.0, INT64_MAX},
      {-9223372036854775808.0, INT64_MIN},
      {2.9, 2},
      {-2.9, -2},
      {70000.5, 70000},
  };
  for (const Case& c : cases) {
    for (const Number& number :
         {Number(c.Real), Typed(Number::TYPE_FLOAT, {.Float = static_cast<float>(c.Real)})}) {
      EXPECT_EQ(static_cast<long long>(number), c.Whole) << c.Real;
      EXPECT_EQ(static_cast<long>(number), c.Whole) << c.Real;
      EXPECT_EQ(static_cast<unsigned long long>(number), static_cast<uint64_t>(c.Whole)) << c.Real;
      EXPECT_EQ(static_cast<unsigned long>(number), static_cast<uint64_t>(c.Whole)) << c.Real;
      // Narrower types are expected to go through the 64-bit result and then lose the high bits,
      // not to saturate at their own limits: 70000.5 becomes 70000, and as a short 70000 - 65536 =
      // 4464.
      EXPECT_EQ(static_cast<int>(number), static_cast<int32_t>(c.Whole)) << c.Real;
      EXPECT_EQ(static_cast<unsigned int>(number), static_cast<uint32_t>(c.Whole)) << c.Real;
      EXPECT_EQ(static_cast<short>(number), static_cast<int16_t>(c.Whole)) << c.Real;
      EXPECT_EQ(static_cast<unsigned short>(number), static_cast<uint16_t>(c.Whole)) << c.Real;
    }
  }
  // The limits, cut: INT64_MAX is all ones below its sign, INT64_MIN all
  // zeros.
  EXPECT_EQ(static_cast<int>(Number(1e300)), -1);
  EXPECT_EQ(static_cast<unsigned short>(Number(infinity)), 0xFFFF);
  EXPECT_EQ(static_cast<int>(Number(-infinity)), 0);
  EXPECT_EQ(static_cast<int>(Number()), 0);
  EXPECT_EQ(static_cast<double>(Number()), 0.0);
}

TEST(Number, ConvertsIntegersByWidth) {
  const Number big(int64_t{0x123456789});
  // An int keeps the low 32 bits, so the leading 1 of the nine hex digits drops out.
  EXPECT_EQ(static_cast<int>(big), 0x23456789);
  EXPECT_EQ(static_cast<long>(big), 0x123456789) << "long is 64 bits here";
  EXPECT_EQ(static_cast<short>(big), 0x6789);
  EXPECT_EQ(static_cast<unsigned int>(Number(-1)), 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<unsigned long long>(Number(-1)), UINT64_MAX) << "sign-extended";
  EXPECT_EQ(static_cast<double>(Number(-3)), -3.0);
  EXPECT_EQ(static_cast<float>(Number(0.1)), 0.1f);
  // A stored short must be widened with its sign. As an unsigned short, -7 is 65536 - 7 = 65529,
  // which is 0xFFF9.
  const Number shortValue = Typed(Number::TYPE_SHORT | Number::TYPE_SIGNED, {.Short = -7});
  EXPECT_EQ(static_cast<long long>(shortValue), -7);
  EXPECT_EQ(static_cast<unsigned short>(shortValue), 0xFFF9);
}

TEST(Number, HashesAndPrints) {
  // The hash is the value cut to an int, so numbers 2^32 apart collide, and so do 2.9 and 2.
  EXPECT_EQ(Number((int64_t{1} << 32) + 5).Hash(), 5);
  EXPECT_EQ(Number(-1L).Hash(), -1);
  EXPECT_EQ(Number(2.9).Hash(), 2);

  struct Case {
    Number Value;
    std::string Text;
  };
  // A double prints six decimals but a float only the digits it needs. An untyped number appends
  // nothing.
  for (const Case& c : {Case{Number(-12), "<-12"}, Case{Number(int64_t{1} << 40), "<1099511627776"},
                        Case{Number(2.5), "<2.500000"},
                        Case{Typed(Number::TYPE_FLOAT, {.Float = 0.5f}), "<0.5"},
                        Case{Typed(Number::TYPE_SHORT, {.Short = -3}), "<-3"}, Case{Number(), "<"}})
    EXPECT_EQ(Printed(c.Value), c.Text);
  EXPECT_TRUE(Number(1).InstanceOf(Number::Family));
  // Numbers have a family of their own, so asking for Object's family does not find them.
  EXPECT_FALSE(Number(1).InstanceOf(Object::Family));
}
