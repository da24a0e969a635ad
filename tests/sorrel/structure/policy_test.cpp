/*
 * Checks the four parts a policy bundles (ordering, comparison, disposal and allocation), each set
 * up from one constructor argument and reached through a pointer on the policy. Comparison is
 * tried with a named mode, with COMPARE_DEFAULT and with no mode, against the one configured at
 * construction. Disposal runs over a table of kinds while a scoped counter tracks destroyed
 * objects. The allocator case also watches the console, because a refused size must report an
 * assertion as well as return null.
 */
#include "sorrel/structure/policy.h"

#include "support/console_capture.h"
#include "support/counting.h"
#include "support/key.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Sorrel::Structure;
using Sorrel::Generic::Variable;
using Sorrel::System::COMPARE_CASELESS;
using Sorrel::System::COMPARE_DEFAULT;
using Sorrel::System::COMPARE_EXACT;
using Sorrel::System::COMPARE_IDENTITY;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Counting;
using Sorrel::Test::Key;

TEST(Policy, OptionsAreCutToSixteenBitsAndReachedThroughTheBase) {
  // 0x10002 loses bit 16 and leaves 2, which must equal COMPARE_IDENTITY; -1 survives the cut only
  // if the value is read back as signed.
  Policy::Default<int> policy(-1, 0x10002, DISPOSE_RELEASE, 3);
  Policy::Base<int>& base = policy;
  EXPECT_EQ(base.OrderPart->Ordering(), -1);
  EXPECT_EQ(base.ComparePart->Option, COMPARE_IDENTITY);
  EXPECT_EQ(base.DisposePart->Option, DISPOSE_RELEASE);
  EXPECT_EQ(base.AllocatePart->Option, 3);
}

TEST(Policy, DefaultModeStandsForTheConfiguredOne) {
  int values[] = {7, 7, 9};
  for (int configured : {COMPARE_CASELESS, COMPARE_IDENTITY}) {
    Policy::Default<int> policy(0, configured, DISPOSE_RELEASE, 0);
    Policy::Comparer<int>& compare = *policy.ComparePart;
    Variable<int> left(values[0]), right(values[1]);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const int expected = Sorrel::Generic::Compare(values[i], values[j], configured);
        EXPECT_EQ(compare.Compare(values[i], values[j], COMPARE_DEFAULT), expected);
        EXPECT_EQ(compare.Compare(values[i], values[j]), expected);
      }
    }
    // Holders compare as their values do.
    EXPECT_EQ(compare.Compare(left, right, COMPARE_EXACT), 0);
    EXPECT_EQ(compare.Compare(left, right),
              compare.Compare(left.Value(), right.Value()));
  }
}

TEST(Policy, ConfiguredModeReachesObjectElements) {
  Key lower("key"), upper("KEY");
  for (int configured : {COMPARE_CASELESS, COMPARE_EXACT}) {
    Policy::Default<Key*> policy(0, configured, DISPOSE_RELEASE, 0);
    Key* left = &lower;
    Key* right = &upper;
    // The caseless round takes "key" and "KEY" as equal and the exact round does not, while the
    // next check names its own mode and so gets 0 in both.
    EXPECT_EQ(policy.ComparePart->Compare(left, right, COMPARE_DEFAULT) == 0,
              configured == COMPARE_CASELESS);
    EXPECT_EQ(policy.ComparePart->Compare(left, right, COMPARE_CASELESS), 0);
  }
}

TEST(Policy, PointersFarApartOrderAntisymmetrically) {
  // Never dereferenced; a difference cut to 32 bits would change sign.
  Counting* near = reinterpret_cast<Counting*>(uintptr_t(0x1000));
  Counting* far = reinterpret_cast<Counting*>(uintptr_t(0x1000) + 0x1'0000'0008u);
  // The low 32 bits of the distance from near are 0x80000010, negative as a signed int, so a cut
  // difference would put farther before near.
  Counting* farther = reinterpret_cast<Counting*>(uintptr_t(0x1000) + 0x2'8000'0010u);
  Policy::Default<Counting*> policy(0, COMPARE_CASELESS, DISPOSE_RELEASE, 0);
  Policy::Comparer<Counting*>& compare = *policy.ComparePart;
  Counting* pointers[] = {near, far, farther};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int sign = (i > j) - (i < j);
      const int forward = compare.Compare(pointers[i], pointers[j], COMPARE_DEFAULT);
      const int backward = compare.Compare(pointers[j], pointers[i]);
      EXPECT_EQ((forward > 0) - (forward < 0), sign) << i << "," << j;
      EXPECT_EQ((backward > 0) - (backward < 0), -sign) << i << "," << j;
    }
  }
}

TEST(Policy, DisposalKinds) {
  struct Case {
    int kind;
    bool cleared;
    int destroyed;
  };
  // Release only clears the element, destroy also deletes the object, and the other kinds leave
  // both alone, so the test deletes the object itself wherever the destroyed count is 0.
  const Case cases[] = {
      {DISPOSE_RELEASE, true, 0}, {DISPOSE_DESTROY, true, 1}, {0, false, 0},
      {DISPOSE_CONTAINER, false, 0}, {1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Counting::Counts counts;
    Policy::Default<Counting*> policy(0, 0, c.kind, 0);
    auto* object = new Counting(1);
    Counting* element = object;
    // The option is the kind used when none is named.
    policy.DisposePart->Dispose(element);
    EXPECT_EQ(element == nullptr, c.cleared);
    EXPECT_EQ(counts.Destroyed(), c.destroyed);
    if (c.destroyed == 0)
      delete object;
  }
  Policy::Default<int> numbers(0, 0, DISPOSE_RELEASE, 0);
  int number = 4;
  // The named kind overrides the configured one, but an int has nothing to destroy and must keep
  // its value.
  numbers.DisposePart->Dispose(number, DISPOSE_DESTROY);
  EXPECT_EQ(number, 4);
}

TEST(Policy, AllocatorRefusesANegativeSize) {
  Policy::Default<int> policy(0, 0, DISPOSE_RELEASE, 0);
  ConsoleCounts console;
  EXPECT_EQ(policy.AllocatePart->Allocate(-1), nullptr);
  EXPECT_EQ(console.Assertions(), 1);
  void* storage = policy.AllocatePart->Allocate(24);
  ASSERT_NE(storage, nullptr);
  policy.AllocatePart->Deallocate(storage);
}
