#include "sorrel/system/number.h"

#include "sorrel/system/sequence.h"
#include "sorrel/system/string.h"

#include <climits>
#include <cmath>

namespace Sorrel::System {

namespace {

// The result of comparing with something that is not a number or text.
constexpr int NOT_COMPARABLE = INT_MIN + 1;

// Truncation toward zero for every real: C++ leaves not-a-number and values
// outside the target range undefined.
int64_t Truncate(double value) {
  if (std::isnan(value))
    return 0;
  // 2^63 is exact as a double; -2^63 itself still converts.
  if (value >= 9223372036854775808.0)
    return INT64_MAX;
  if (value < -9223372036854775808.0)
    return INT64_MIN;
  return static_cast<int64_t>(value);
}

// The width in bits of an integer kind; 0 for the real kinds.
int Bits(uint8_t kind) {
  switch (kind) {
  case Number::TYPE_SHORT:
    return 16;
  case Number::TYPE_INT:
  case Number::TYPE_LONG:
    return 32;
  case Number::TYPE_LONG_LONG:
    return 64;
  default:
    return 0;
  }
}

// The value cut to `bits` bits and widened again, with zeros or with its
// sign bit, as the bits of a 64-bit word.
uint64_t Cut(int64_t value, int bits, bool zeros) {
  const auto word = static_cast<uint64_t>(value);
  if (bits >= 64)
    return word;
  const uint64_t low = word & ((uint64_t{1} << bits) - 1);
  const uint64_t sign = uint64_t{1} << (bits - 1);
  return zeros ? low : (low ^ sign) - sign;
}

// a - b when the difference fits in an int, else -1 or 1 by their order;
// both are read as signed or unsigned 64-bit values. The difference is taken
// in unsigned arithmetic, where it cannot overflow.
int Difference(uint64_t a, uint64_t b, bool isUnsigned) {
  const bool below = isUnsigned ? a < b : static_cast<int64_t>(a) < static_cast<int64_t>(b);
  if (below) {
    const uint64_t magnitude = b - a;
    return magnitude <= uint64_t{1} << 31 ? static_cast<int>(-static_cast<int64_t>(magnitude)) : -1;
  }
  const uint64_t magnitude = a - b;
  return magnitude <= INT_MAX ? static_cast<int>(magnitude) : 1;
}

} // namespace

constinit const Identity Number::Family;

Number::Number(int value) : Value{.Int = value} { Type.Assign(TYPE_INT | TYPE_SIGNED); }

Number::Number(long value) : Value{.LongLong = value}, Size(8) {
  Type.Assign(TYPE_LONG_LONG | TYPE_SIGNED);
}

Number::Number(long long value) : Value{.LongLong = value}, Size(8) {
  Type.Assign(TYPE_LONG_LONG | TYPE_SIGNED);
}

Number::Number(double value) : Value{.Double = value}, Size(8) { Type.Assign(TYPE_DOUBLE); }

uint8_t Number::Kind() const {
  const uint8_t kind = Type & 0xFC;
  // Exactly one kind bit means something.
  return (kind & (kind - 1)) == 0 ? kind : 0;
}

int64_t Number::Integer() const {
  switch (Kind()) {
  case TYPE_SHORT:
    return Value.Short;
  case TYPE_INT:
  case TYPE_LONG:
    return Value.Int;
  case TYPE_LONG_LONG:
    return Value.LongLong;
  case TYPE_FLOAT:
    return Truncate(Value.Float);
  case TYPE_DOUBLE:
    return Truncate(Value.Double);
  default:
    return 0;
  }
}

Number& Number::operator=(const Number& other) {
  switch (Kind()) {
  case TYPE_SHORT:
    Value.Short = static_cast<int16_t>(other.Integer());
    break;
  case TYPE_INT:
  case TYPE_LONG:
    Value.Int = static_cast<int32_t>(other.Integer());
    break;
  case TYPE_LONG_LONG:
    Value.LongLong = other.Integer();
    break;
  case TYPE_FLOAT:
    Value.Float = static_cast<float>(other);
    break;
  case TYPE_DOUBLE:
    Value.Double = static_cast<double>(other);
    break;
  default:
    Value = other.Value;
    Size = other.Size;
    Type = other.Type;
    break;
  }
  return *this;
}

Number& Number::operator*=(const Number& other) {
  if (Kind() == 0) {
    Value.LongLong = 0;
    Size = other.Size;
    Type = other.Type;
  }
  // Integer products in unsigned arithmetic, which wraps where signed
  // arithmetic would overflow; the cut keeps the low bits.
  const auto product = static_cast<uint64_t>(Integer()) * static_cast<uint64_t>(other.Integer());
  switch (Kind()) {
  case TYPE_SHORT:
    Value.Short = static_cast<int16_t>(product);
    break;
  case TYPE_INT:
  case TYPE_LONG:
    Value.Int = static_cast<int32_t>(product);
    break;
  case TYPE_LONG_LONG:
    Value.LongLong = static_cast<int64_t>(product);
    break;
  case TYPE_FLOAT:
    Value.Float *= static_cast<float>(other);
    break;
  case TYPE_DOUBLE:
    Value.Double *= static_cast<double>(other);
    break;
  default:
    break;
  }
  return *this;
}

Number::operator short() const { return static_cast<short>(Integer()); }
Number::operator unsigned short() const { return static_cast<unsigned short>(Integer()); }
Number::operator int() const { return static_cast<int>(Integer()); }
Number::operator unsigned int() const { return static_cast<unsigned int>(Integer()); }
Number::operator long() const { return static_cast<long>(Integer()); }
Number::operator unsigned long() const { return static_cast<unsigned long>(Integer()); }
Number::operator long long() const { return static_cast<long long>(Integer()); }
Number::operator unsigned long long() const { return static_cast<unsigned long long>(Integer()); }

Number::operator float() const { return static_cast<float>(static_cast<double>(*this)); }

Number::operator double() const {
  switch (Kind()) {
  case TYPE_FLOAT:
    return Value.Float;
  case TYPE_DOUBLE:
    return Value.Double;
  default:
    return static_cast<double>(Integer());
  }
}

const Identity& Number::Identify() const { return Family; }

int Number::Compare(const Object& object, int) const {
  const uint8_t kind = Kind();
  const Number* number =
      object.InstanceOf(Number::Family) ? dynamic_cast<const Number*>(&object) : nullptr;
  const Sequence* text =
      object.InstanceOf(Sequence::Family) ? dynamic_cast<const Sequence*>(&object) : nullptr;
  if (kind == 0 || (!number && !text))
    return NOT_COMPARABLE;

  if (kind == TYPE_FLOAT)
    return Compare(Value.Float, number ? static_cast<float>(*number) : static_cast<float>(text->Real()),
                   static_cast<float>(TOLERANCE));
  if (kind == TYPE_DOUBLE)
    return Compare(Value.Double, number ? static_cast<double>(*number) : text->Real(), TOLERANCE);

  const int bits = Bits(kind);
  const bool isUnsigned = Type.Is(TYPE_UNSIGNED);
  const uint64_t self = Cut(Integer(), bits, isUnsigned);
  // Another Number is cut to this width; text counts with all its 64 bits.
  const uint64_t other = number ? Cut(number->Integer(), bits, isUnsigned)
                                : static_cast<uint64_t>(text->Integer(10));
  return Difference(self, other, isUnsigned);
}

int Number::Hash() const { return static_cast<int>(*this); }

String& Number::Print(String& string) const {
  switch (Kind()) {
  case TYPE_SHORT:
    return string.Append(Value.Short);
  case TYPE_INT:
  case TYPE_LONG:
    return string.Append(Value.Int);
  case TYPE_LONG_LONG:
    return string.Append(static_cast<long long>(Value.LongLong));
  case TYPE_FLOAT:
    return string.Append(Value.Float);
  case TYPE_DOUBLE:
    return string.Append(Value.Double);
  default:
    return string;
  }
}

int Number::Compare(float a, float b, float tolerance) {
  const float difference = a - b;
  if (std::fabs(difference) < tolerance)
    return 0;
  return difference < 0 ? -1 : 1;
}

int Number::Compare(double a, double b, double tolerance) {
  const double difference = a - b;
  if (std::fabs(difference) < tolerance)
    return 0;
  return difference < 0 ? -1 : 1;
}

} // namespace Sorrel::System
