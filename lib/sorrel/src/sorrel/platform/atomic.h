#pragma once

#include <cstdint>

namespace Sorrel::System {

// Interlocked operations on a caller's 32-bit or pointer-sized integer. Each
// is one processor atomic operation, or a loop of compare-exchanges; none
// takes a lock. Arithmetic wraps around.
class Atomic {
public:
  // Reads the value (an addition to the interlocked family, for readers that
  // race with the other operations).
  static int32_t Load(int32_t* destination);
  static intptr_t Load(intptr_t* destination);

  // Stores the exchange when the value equals the comparand; answers the value
  // found. Note the order: comparand first, then the exchange.
  static int32_t CompareExchange(int32_t* destination, int32_t comparand, int32_t exchange);
  static intptr_t CompareExchange(intptr_t* destination, intptr_t comparand, intptr_t exchange);

  // Stores the value; answers the old one.
  static int32_t Exchange(int32_t* destination, int32_t value);
  static intptr_t Exchange(intptr_t* destination, intptr_t value);

  // Add or subtract 1; answer the new value.
  static int32_t Increment(int32_t* destination);
  static intptr_t Increment(intptr_t* destination);
  static int32_t Decrement(int32_t* destination);
  static intptr_t Decrement(intptr_t* destination);

  // Add or subtract the amount; answer the old value.
  static int32_t Add(int32_t* destination, int32_t amount);
  static intptr_t Add(intptr_t* destination, intptr_t amount);
  static int32_t Subtract(int32_t* destination, int32_t amount);
  static intptr_t Subtract(intptr_t* destination, intptr_t amount);

  // Store value × factor, value ÷ divisor (truncating) or the remainder of
  // value ÷ divisor; answer the new value. A divisor of 0 fails an assertion
  // and leaves the value as it is (answering it).
  static int32_t Multiply(int32_t* destination, int32_t factor);
  static intptr_t Multiply(intptr_t* destination, intptr_t factor);
  static int32_t Divide(int32_t* destination, int32_t divisor);
  static intptr_t Divide(intptr_t* destination, intptr_t divisor);
  static int32_t Modulo(int32_t* destination, int32_t divisor);
  static intptr_t Modulo(intptr_t* destination, intptr_t divisor);
};

} // namespace Sorrel::System
