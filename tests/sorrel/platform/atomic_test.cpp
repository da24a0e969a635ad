/*
 * Checks what each atomic operation returns and what it leaves in memory, for int32_t and intptr_t
 * alike. A table covers ordinary values, further typed tests cover wrap-around and zero divisors,
 * and the last test has several threads share one plain int32_t that is touched only through the
 * atomic calls until they are joined.
 */
#include "sorrel/platform/atomic.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

using Sorrel::System::Atomic;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;

namespace {

template <typename Integer> class AtomicOf : public testing::Test {};
using Widths = testing::Types<int32_t, intptr_t>;
TYPED_TEST_SUITE(AtomicOf, Widths);

} // namespace

TYPED_TEST(AtomicOf, OperationsAnswerAsDocumented) {
  using I = TypeParam;
  // `answer` is the returned value and `left` the one in memory afterwards. Exchange,
  // compare-exchange, add and subtract answer the old value, the other changing operations the new
  // one: adding 5 to 1 answers 1 and leaves 6, while multiplying 7 by 3 answers and leaves 21.
  struct Case {
    const char* name;
    I start;
    I (*operation)(I*);
    I answer;
    I left;
  };
  const Case cases[] = {
      {"compare-exchange match", 4, [](I* v) { return Atomic::CompareExchange(v, I(4), I(9)); }, 4, 9},
      {"compare-exchange miss", 4, [](I* v) { return Atomic::CompareExchange(v, I(5), I(9)); }, 4, 4},
      {"exchange", 4, [](I* v) { return Atomic::Exchange(v, I(7)); }, 4, 7},
      {"increment", 0, [](I* v) { return Atomic::Increment(v); }, 1, 1},
      {"decrement", 0, [](I* v) { return Atomic::Decrement(v); }, -1, -1},
      {"add", 1, [](I* v) { return Atomic::Add(v, I(5)); }, 1, 6},
      {"subtract", 1, [](I* v) { return Atomic::Subtract(v, I(5)); }, 1, -4},
      {"multiply", 7, [](I* v) { return Atomic::Multiply(v, I(3)); }, 21, 21},
      {"divide truncates", -7, [](I* v) { return Atomic::Divide(v, I(2)); }, -3, -3},
      {"modulo", 10, [](I* v) { return Atomic::Modulo(v, I(4)); }, 2, 2},
      {"load", 12, [](I* v) { return Atomic::Load(v); }, 12, 12},
  };
  for (const Case& c : cases) {
    I value = c.start;
    EXPECT_EQ(c.operation(&value), c.answer) << c.name;
    EXPECT_EQ(value, c.left) << c.name;
  }
}

TYPED_TEST(AtomicOf, ArithmeticWrapsAround) {
  using I = TypeParam;
  const I lowest = std::numeric_limits<I>::min();
  const I highest = std::numeric_limits<I>::max();
  I value = highest;
  EXPECT_EQ(Atomic::Increment(&value), lowest);
  EXPECT_EQ(Atomic::Decrement(&value), highest);
  // The old value is answered, while memory passes the top: one step reaches lowest, the second
  // lowest + 1.
  EXPECT_EQ(Atomic::Add(&value, I(2)), highest);
  EXPECT_EQ(value, lowest + 1);
  value = highest;
  // With n bits, highest doubled is 2^n - 2, which wraps to -2.
  EXPECT_EQ(Atomic::Multiply(&value, I(2)), I(-2));
  value = lowest;
  // The true quotient is highest + 1, which does not fit; a plain C++ division would be undefined
  // here.
  EXPECT_EQ(Atomic::Divide(&value, I(-1)), lowest);
  value = lowest;
  EXPECT_EQ(Atomic::Modulo(&value, I(-1)), I(0));
}

TYPED_TEST(AtomicOf, DivisionByZeroAssertsAndKeepsTheValue) {
  using I = TypeParam;
  ErrorCapture capture;
  ConsoleCounts counts;
  I value = 17;
  EXPECT_EQ(Atomic::Divide(&value, I(0)), I(17));
  EXPECT_EQ(Atomic::Modulo(&value, I(0)), I(17));
  EXPECT_EQ(value, I(17));
  EXPECT_EQ(counts.Assertions(), 2);
  EXPECT_NE(capture.Text().find("[ASSERT] "), std::string::npos);
}

TEST(AtomicConcurrency, LoopedOperationsLoseNoConcurrentUpdate) {
  // A multiplication by 1 that were a plain read and write would now and then
  // undo a concurrent increment.
  int32_t value = 0;
  std::vector<std::thread> threads;
  // Threads 0 and 2 increment, 1 and 3 multiply by 1, so 2 x 20000 increments must survive.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&value, t] {
      for (int i = 0; i < 20000; ++i)
        t % 2 == 0 ? Atomic::Increment(&value) : Atomic::Multiply(&value, 1);
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(value, 40000);
}
