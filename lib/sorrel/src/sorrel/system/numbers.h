#pragma once

// Numbers: an array of Number values with statistics over it, and the
// numeric helpers of the text layer: integer text in a radix, and the
// infinity and not-a-number values (also as the six named constants below
// the class).
//
//   Numbers samples;
//   samples.Append(Number(2.0));
//   samples.Append(Number(4.0));
//   samples.Mean();     // 3.0
//
// The statistics read every element as a double (Number::operator double),
// in index order; an empty array gives 0.0 for each. They are the library's
// own definitions, not the textbook ones where they differ:
//  - Minimum and Maximum start from the largest (lowest) finite double and
//    answer 0.0 when no element passed that start value;
//  - Variance is the sum of the squared differences from the mean, not
//    divided by n or n - 1 (1, 2, 3 give 2.0), and Deviation is its root;
//  - Mode sorts the array in place and compares reals with
//    Number::TOLERANCE.

#include "sorrel/structure/array.h"
#include "sorrel/system/number.h"
#include "sorrel/system/string.h"

#include <limits>
#include <type_traits>

namespace Sorrel::System {

class Numbers : public Structure::Array<Number> {
public:
  // The two forms of Text.
  enum TextWidth {
    // The digits of the value, at most `count` of them.
    TEXT_FREE,
    // Exactly `count` digits, leading zeros in front.
    TEXT_FIXED,
  };

  double Sum() const;
  double Minimum() const;
  double Maximum() const;
  // Sum / n.
  double Mean() const;
  // The first value of the longest run of values in the sorted array, where
  // a run is the values within TOLERANCE of its first value; on equal
  // lengths the smaller value. Sorts the array. A leading run of values
  // within TOLERANCE of 0.0 counts as 0.0.
  double Mode();
  double Variance() const;
  double Deviation() const;

  // Sorts first..last (both included) as Array::Sort does, by Number's
  // Compare. The numbers keep their types and values: Array's own Sort moves
  // elements by assignment, which converts a Number into the type of the
  // place it lands on.
  void Sort(int first, int last) override;

  // Writes the digits of the value in the radix into the buffer and answers
  // how many it wrote; no terminator. A digit d is the character '0' + d
  // (cut to a byte), so digits above 9 are the characters after '9', not
  // letters. TEXT_FIXED writes exactly `count` digits, the last digit of
  // the value at the end, leading zeros in front and the digits beyond
  // `count` lost; a negative value writes the digits of its magnitude.
  // TEXT_FREE writes the digits most significant first, the least
  // significant `count` of them when there are more; a value of 0 or less
  // writes nothing. A radix below 2, a count of 0 or less, or a null buffer
  // writes nothing and answers 0.
  static int Text(int value, int radix, char* buffer, int count, TextWidth width);
  // The digits as a String: with q = radix x radix, a magnitude below q
  // gives two fixed digits, one below q x q four, any other the free form.
  // A negative value gives "-" and the digits of its magnitude (-5 in radix
  // 10 gives "-05"); a radix below 2 gives an empty String.
  static String Text(int value, int radix);

  // Positive infinity and a quiet not-a-number, as float or double:
  // Numbers::Infinity() or Numbers::Infinity<float>(). Constants, ready
  // before any code runs.
  template <typename Real = double>
    requires std::is_floating_point_v<Real>
  static constexpr Real Infinity() {
    return std::numeric_limits<Real>::infinity();
  }
  template <typename Real = double>
    requires std::is_floating_point_v<Real>
  static constexpr Real NaN() {
    return std::numeric_limits<Real>::quiet_NaN();
  }
};

// The infinities and not-a-numbers of both real types, as constants: there
// before any code runs, with nothing to make or to destroy.
inline constexpr float FloatInfinity = Numbers::Infinity<float>();
inline constexpr float FloatNegativeInfinity = -Numbers::Infinity<float>();
inline constexpr float FloatNaN = Numbers::NaN<float>();
inline constexpr double DoubleInfinity = Numbers::Infinity<double>();
inline constexpr double DoubleNegativeInfinity = -Numbers::Infinity<double>();
inline constexpr double DoubleNaN = Numbers::NaN<double>();

} // namespace Sorrel::System
