/*
 * Computes statistics over an array of Number values and turns ints into digit strings. Each
 * statistic reads its elements through Number's double conversion and builds on simpler ones: the
 * deviation on the variance, the variance on the mean, the mean on the sum. The mode depends on
 * sorted order, so it reorders the array first. Both text forms take an unsigned magnitude and
 * share the two digit writers at the top.
 */
#include "sorrel/system/numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Sorrel::System {

namespace {

// The magnitude of any int, the smallest included.
uint32_t Magnitude(int value) {
  // Negating after the cast keeps the smallest int defined: -2147483648 gives 2147483648, which an
  // int cannot hold.
  return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

// '0' + d, cut to a byte: a radix above 256 has digits that wrap round.
char Digit(uint32_t digit) { return static_cast<char>(static_cast<unsigned char>(48u + digit)); }

// Fills from the right, so high digits that do not fit are dropped: 1234 in radix 10 with count 2
// gives "34".
int Fixed(uint32_t magnitude, uint32_t radix, char* buffer, int count) {
  for (int index = count - 1; index >= 0; --index) {
    buffer[index] = Digit(magnitude % radix);
    magnitude /= radix;
  }
  return count;
}

// Zero produces no digits here; callers that need a "0" must use Fixed.
int Free(uint32_t magnitude, uint32_t radix, char* buffer, int count) {
  // Least significant first; 32 digits hold any 32-bit value in radix 2.
  char digits[32];
  int size = 0;
  for (; magnitude != 0; magnitude /= radix)
    digits[size++] = Digit(magnitude % radix);
  const int written = size < count ? size : count;
  for (int index = 0; index < written; ++index)
    buffer[index] = digits[written - 1 - index];
  return written;
}

} // namespace

double Numbers::Sum() const {
  double sum = 0.0;
  for (int index = 0; index < Size; ++index)
    sum += static_cast<double>(Data[index]);
  return sum;
}

double Numbers::Minimum() const {
  double minimum = DBL_MAX;
  for (int index = 0; index < Size; ++index)
    if (static_cast<double>(Data[index]) < minimum)
      minimum = static_cast<double>(Data[index]);
  // Not-a-number fails every comparison and is skipped. An array of only positive infinities also
  // leaves the start value and gives 0.0.
  return minimum == DBL_MAX ? 0.0 : minimum;
}

double Numbers::Maximum() const {
  double maximum = -DBL_MAX;
  for (int index = 0; index < Size; ++index)
    if (static_cast<double>(Data[index]) > maximum)
      maximum = static_cast<double>(Data[index]);
  return maximum == -DBL_MAX ? 0.0 : maximum;
}

double Numbers::Mean() const { return Size > 0 ? Sum() / Size : 0.0; }

double Numbers::Mode() {
  if (Size == 0)
    return 0.0;
  Sort(0, Size - 1);
  double mode = 0.0;
  int modeLength = 0;
  double run = 0.0;
  int runLength = 0;
  for (int index = 0; index < Size; ++index) {
    const double value = static_cast<double>(Data[index]);
    // Compares with the run's first value, not the previous element, so a slow drift cannot
    // stretch a run: 1.0, 1.000006, 1.000012 splits before the third.
    if (Number::Compare(value, run, Number::TOLERANCE) == 0) {
      ++runLength;
      continue;
    }
    // The strict comparison keeps the earlier, smaller value on a tie, and ignores the empty
    // starting run.
    if (runLength > modeLength) {
      mode = run;
      modeLength = runLength;
    }
    run = value;
    runLength = 1;
  }
  // The loop records a run only when the next one starts, so the last is weighed here.
  return runLength > modeLength ? run : mode;
}

double Numbers::Variance() const {
  if (Size == 0)
    return 0.0;
  // An infinite element makes the mean infinite and its own difference not-a-number, which then
  // becomes the result.
  const double mean = Mean();
  double sum = 0.0;
  for (int index = 0; index < Size; ++index) {
    const double difference = static_cast<double>(Data[index]) - mean;
    sum += difference * difference;
  }
  return sum;
}

double Numbers::Deviation() const { return std::sqrt(Variance()); }

void Numbers::Sort(int first, int last) {
  if (first < 0 || last >= Size || first >= last)
    return;
  // Whole copies in places without a type, which take a Number as it is;
  // Array's Sort then orders pointers to them, which moves no Number.
  Structure::Array<Number> copies;
  copies.Reallocate(last - first + 1);
  for (int index = first; index <= last; ++index)
    copies.Append(Data[index]);
  Structure::Array<const Number*> order;
  order.Reallocate(copies.Size);
  for (int index = 0; index < copies.Size; ++index)
    order.Append(&copies.Data[index]);
  order.Sort(0, order.Size - 1);
  for (int index = 0; index < order.Size; ++index) {
    // Written field by field because operator= would convert: 2.5 assigned to an int place becomes
    // 2.
    Number& place = Data[first + index];
    place.Value = order.Data[index]->Value;
    place.Size = order.Data[index]->Size;
    place.Type = order.Data[index]->Type;
  }
}

int Numbers::Text(int value, int radix, char* buffer, int count, TextWidth width) {
  if (radix < 2 || count <= 0 || buffer == nullptr)
    return 0;
  const auto base = static_cast<uint32_t>(radix);
  if (width == TEXT_FIXED)
    return Fixed(Magnitude(value), base, buffer, count);
  return value > 0 ? Free(Magnitude(value), base, buffer, count) : 0;
}

String Numbers::Text(int value, int radix) {
  if (radix < 2)
    return String();
  const auto base = static_cast<uint32_t>(radix);
  const uint32_t magnitude = Magnitude(value);
  // q x q may pass 64 bits; magnitude / q < q tests magnitude < q x q
  // exactly.
  const uint64_t q = uint64_t{base} * base;
  char buffer[1 + 32];
  int size = 0;
  if (value < 0)
    buffer[size++] = '-';
  // In radix 10, q is 100: 7 gives "07", 123 gives "0123" and 12345 gives "12345". Zero takes the
  // first branch and gives "00".
  if (magnitude < q)
    size += Fixed(magnitude, base, buffer + size, 2);
  else if (magnitude / q < q)
    size += Fixed(magnitude, base, buffer + size, 4);
  else
    size += Free(magnitude, base, buffer + size, 32);
  return String(buffer, size);
}

} // namespace Sorrel::System
