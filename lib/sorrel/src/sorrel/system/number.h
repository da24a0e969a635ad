#pragma once

// Number: a typed numeric value. It holds a 16-, 32- or 64-bit integer, a
// float or a double, remembers which, converts to every C numeric type and
// takes part in the object model: identity, comparison (reals with a fixed
// tolerance), hashing and printing.
//
//   Number count(3);          // an int
//   count = 2.9;              // still an int: 2
//   Number unset;             // no type yet
//   unset = Number(2.5);      // takes the type along: a double 2.5
//
// The type. Type holds one kind bit (TYPE_SHORT .. TYPE_DOUBLE) and the sign
// bits; 0 means no type yet. The constructors make ints, 64-bit integers and
// doubles; the short, long and float kinds and the unsigned bit are reached
// by setting Type and Value directly. TYPE_LONG holds a 32-bit value in
// Value.Int, as TYPE_INT does. Once a Number has a type, assignment and
// multiplication keep it and convert the other operand into it.
//
// Conversions are defined for every value. An integer conversion takes the
// value as a signed 64-bit integer and cuts it to the target width (modulo
// 2^width; signed and unsigned targets of one width give the same bits).
// Reals are truncated toward zero into that 64-bit integer; not-a-number
// gives 0 and a real beyond the 64-bit range gives the nearer limit
// (INT64_MIN or INT64_MAX) before the cut. `long` and `unsigned long` are 64
// bits here, so their conversions keep the whole value. A Number without a
// type converts to 0.
//
// Arithmetic on integer kinds wraps: a product is cut to the kind's width.
//
// Because assignment converts, a Number in a container that moves its
// elements by assignment can lose its type or value when it lands on a place
// that holds a Number of another type; Numbers (sorrel/system/numbers.h)
// sorts without that.

#include "sorrel/system/object.h"

#include <cstdint>

namespace Sorrel::System {

class Number : public Object {
public:
  static const Identity Family;

  // The bits of Type.
  static constexpr uint8_t TYPE_UNSIGNED = 0x01;
  static constexpr uint8_t TYPE_SIGNED = 0x02;
  static constexpr uint8_t TYPE_SHORT = 0x04;
  static constexpr uint8_t TYPE_INT = 0x08;
  static constexpr uint8_t TYPE_LONG = 0x10;
  static constexpr uint8_t TYPE_LONG_LONG = 0x20;
  static constexpr uint8_t TYPE_FLOAT = 0x40;
  static constexpr uint8_t TYPE_DOUBLE = 0x80;

  // The absolute difference below which two reals compare equal.
  static constexpr double TOLERANCE = 0.00001;

  // The value, read through the member of its kind; 16- and 32-bit values
  // and floats occupy the first bytes.
  union Values {
    int16_t Short;
    int32_t Int;
    int64_t LongLong;
    float Float;
    double Double;
  };

  Values Value{.LongLong = 0};
  // The width of the value as constructed: 4 or 8 bytes.
  int Size = 4;
  Flags<uint8_t> Type;

  // No type: value 0, Size 4.
  Number() = default;
  // An int (TYPE_INT | TYPE_SIGNED, Size 4).
  Number(int value);
  // A 64-bit integer (TYPE_LONG_LONG | TYPE_SIGNED, Size 8); both forms are
  // the same, so that no call with a 64-bit integer is ambiguous.
  Number(long value);
  Number(long long value);
  // A double (TYPE_DOUBLE, Size 8).
  Number(double value);
  // Copies are whole: type, value and size.
  Number(const Number&) = default;
  ~Number() override = default;

  // Without a type, takes the other's Type, Value and Size. Otherwise keeps
  // its own type and stores the other's value converted to it: its integer
  // conversion cut to this width, or its float or double conversion.
  Number& operator=(const Number& other);
  // Assign a temporary Number made from the argument.
  Number& operator=(int value) { return *this = Number(value); }
  Number& operator=(long value) { return *this = Number(value); }
  Number& operator=(long long value) { return *this = Number(value); }
  Number& operator=(double value) { return *this = Number(value); }

  // Multiplies in this Number's kind: integers multiply the other's value
  // cut to this width and wrap; reals multiply by its float or double
  // conversion. Without a type it first takes the other's Type and Size,
  // with the value 0.
  Number& operator*=(const Number& other);
  Number& operator*=(int value) { return *this *= Number(value); }

  operator short() const;
  operator unsigned short() const;
  operator int() const;
  operator unsigned int() const;
  operator long() const;
  operator unsigned long() const;
  operator long long() const;
  operator unsigned long long() const;
  // Integers converted as signed values, a float widened (or rounded to a
  // float for operator float).
  operator float() const;
  operator double() const;

  const Identity& Identify() const override;

  // Against another Number: integer kinds compare this value with the
  // other's cut to this width, both unsigned when this Type has
  // TYPE_UNSIGNED, and answer this minus the other when the difference fits
  // in an int, else -1 or 1 by their order; reals compare with the other's
  // float or double conversion with TOLERANCE. Against text (the Sequence
  // family): the same with the number the text spells, a decimal 64-bit
  // integer (Sequence::Integer) or a real (Sequence::Real). Anything else,
  // or a Number without a type, gives 0x80000001. The mode is not used.
  int Compare(const Object& object, int mode) const override;
  // The value converted to an int.
  int Hash() const override;

  using Object::Print;
  // Appends the value: integers in decimal, a float as "%g" and a double as
  // "%f" print it; a Number without a type appends nothing.
  String& Print(String& string) const override;

  // 0 when |a - b| is below the tolerance, else -1 when a - b is negative
  // and 1 otherwise (not-a-number included).
  static int Compare(float a, float b, float tolerance);
  static int Compare(double a, double b, double tolerance);

private:
  // The kind bit of Type; 0 for no type or an unknown kind.
  uint8_t Kind() const;
  // The value as a signed 64-bit integer, before any cut.
  int64_t Integer() const;
};

} // namespace Sorrel::System
