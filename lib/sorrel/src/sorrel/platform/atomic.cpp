/*
 * Reads, swaps and does arithmetic on integers that several threads share. Load, exchange, add and
 * subtract go straight to a native operation, while multiply, divide and modulo pass through
 * Update, a retry loop around compare-exchange. The sum and product helpers compute in the
 * unsigned type, because signed overflow is undefined in C++. Nothing is stored here beyond the
 * caller's integer.
 */
#include "sorrel/platform/atomic.h"

#include "sorrel/platform/native/native_atomic.h"
#include "sorrel/system/console.h"

#include <type_traits>

namespace Sorrel::System {

using namespace Platform::Native;

namespace {

template <typename Integer> using Unsigned = std::make_unsigned_t<Integer>;

// For 32 bits, 2147483647 × 2 is 4294967294 unsigned, which reads as -2 after the cast back.
template <typename Integer> Integer WrappingProduct(Integer value, Integer factor) {
  return static_cast<Integer>(static_cast<Unsigned<Integer>>(value) *
                              static_cast<Unsigned<Integer>>(factor));
}

// The only quotient that overflows, lowest ÷ -1, wraps to lowest.
template <typename Integer> Integer WrappingQuotient(Integer value, Integer divisor) {
  if (divisor == -1)
    return WrappingProduct<Integer>(value, -1);
  return value / divisor;
}

// The remainder by -1 is 0 for every value, but lowest % -1 is still undefined in C++ because its
// quotient does not fit, so that division is never made.
template <typename Integer> Integer WrappingRemainder(Integer value, Integer divisor) {
  if (divisor == -1)
    return 0;
  return value % divisor;
}

// Replaces the value by compute(value) with compare-exchanges until no other
// thread came in between; answers the value stored.
template <typename Integer, typename Compute>
Integer Update(Integer* destination, Compute compute) {
  Integer expected = NativeAtomicLoad(destination);
  for (;;) {
    // This may run several times for one call, so compute must depend on its argument alone and
    // have no side effects.
    const Integer result = compute(expected);
    const Integer found = NativeAtomicCompareExchange(destination, expected, result);
    if (found == expected)
      return result;
    // The value found serves as the next guess without another load. With factor 3, a guess of 5
    // gives 15; if another thread had stored 7 meanwhile, nothing is written and the next round
    // tries 21.
    expected = found;
  }
}

template <typename Integer> Integer MultiplyBy(Integer* destination, Integer factor) {
  return Update(destination, [factor](Integer value) { return WrappingProduct(value, factor); });
}

template <typename Integer> Integer DivideBy(Integer* destination, Integer divisor) {
  SORREL_ASSERT(divisor != 0);
  // Tested again after the assertion, so that a run that gets past it never divides by zero.
  if (divisor == 0)
    return NativeAtomicLoad(destination);
  return Update(destination,
                [divisor](Integer value) { return WrappingQuotient(value, divisor); });
}

template <typename Integer> Integer ModuloBy(Integer* destination, Integer divisor) {
  SORREL_ASSERT(divisor != 0);
  if (divisor == 0)
    return NativeAtomicLoad(destination);
  return Update(destination,
                [divisor](Integer value) { return WrappingRemainder(value, divisor); });
}

template <typename Integer> Integer WrappingSum(Integer value, Integer amount) {
  return static_cast<Integer>(static_cast<Unsigned<Integer>>(value) +
                              static_cast<Unsigned<Integer>>(amount));
}

} // namespace

// Every operation has the interface's two overloads, 32-bit and pointer-sized;
// both forward to the one template that does the work.

int32_t Atomic::Load(int32_t* destination) { return NativeAtomicLoad(destination); }
intptr_t Atomic::Load(intptr_t* destination) { return NativeAtomicLoad(destination); }

int32_t Atomic::CompareExchange(int32_t* destination, int32_t comparand, int32_t exchange) {
  return NativeAtomicCompareExchange(destination, comparand, exchange);
}
intptr_t Atomic::CompareExchange(intptr_t* destination, intptr_t comparand, intptr_t exchange) {
  return NativeAtomicCompareExchange(destination, comparand, exchange);
}

int32_t Atomic::Exchange(int32_t* destination, int32_t value) {
  return NativeAtomicExchange(destination, value);
}
intptr_t Atomic::Exchange(intptr_t* destination, intptr_t value) {
  return NativeAtomicExchange(destination, value);
}

int32_t Atomic::Increment(int32_t* destination) {
  // The native call answers the old value, so the 1 is added once more to that copy. Reading the
  // destination again could pick up another thread's later change.
  return WrappingSum(NativeAtomicFetchAdd(destination, 1), 1);
}
intptr_t Atomic::Increment(intptr_t* destination) {
  // The type is spelled out because the literal 1 is an int, which would clash in deduction with a
  // wider intptr_t.
  return WrappingSum<intptr_t>(NativeAtomicFetchAdd<intptr_t>(destination, 1), 1);
}
int32_t Atomic::Decrement(int32_t* destination) {
  return WrappingSum(NativeAtomicFetchSubtract(destination, 1), -1);
}
intptr_t Atomic::Decrement(intptr_t* destination) {
  return WrappingSum<intptr_t>(NativeAtomicFetchSubtract<intptr_t>(destination, 1), -1);
}

int32_t Atomic::Add(int32_t* destination, int32_t amount) {
  // Unlike Increment, this passes the old value on: adding 5 to 10 stores 15 and answers 10.
  return NativeAtomicFetchAdd(destination, amount);
}
intptr_t Atomic::Add(intptr_t* destination, intptr_t amount) {
  return NativeAtomicFetchAdd(destination, amount);
}
int32_t Atomic::Subtract(int32_t* destination, int32_t amount) {
  return NativeAtomicFetchSubtract(destination, amount);
}
intptr_t Atomic::Subtract(intptr_t* destination, intptr_t amount) {
  return NativeAtomicFetchSubtract(destination, amount);
}

int32_t Atomic::Multiply(int32_t* destination, int32_t factor) {
  return MultiplyBy(destination, factor);
}
intptr_t Atomic::Multiply(intptr_t* destination, intptr_t factor) {
  return MultiplyBy(destination, factor);
}
int32_t Atomic::Divide(int32_t* destination, int32_t divisor) {
  return DivideBy(destination, divisor);
}
intptr_t Atomic::Divide(intptr_t* destination, intptr_t divisor) {
  return DivideBy(destination, divisor);
}
int32_t Atomic::Modulo(int32_t* destination, int32_t divisor) {
  return ModuloBy(destination, divisor);
}
intptr_t Atomic::Modulo(intptr_t* destination, intptr_t divisor) {
  return ModuloBy(destination, divisor);
}

} // namespace Sorrel::System
