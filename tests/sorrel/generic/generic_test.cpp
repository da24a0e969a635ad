/*
 * Checks how single elements are compared and disposed of, through free functions and through the
 * Variable holder. The mode given to Compare decides whether content or place counts, and a type
 * without a comparison of its own is ordered by place alone. Release and Destroy change only
 * pointers: both set them to null, but Destroy also deletes a pointee of a complete type. Counters
 * in the helper types show which destructors and comparisons really ran.
 */
#include "sorrel/generic/generic.h"
#include "sorrel/generic/variable.h"
#include "sorrel/system/string.h"

#include "support/console_capture.h"
#include "support/counting.h"
#include "support/key.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using namespace Sorrel::Generic;
using Sorrel::System::COMPARE_CASELESS;
using Sorrel::System::COMPARE_DEFAULT;
using Sorrel::System::COMPARE_EXACT;
using Sorrel::System::COMPARE_IDENTITY;
using Sorrel::Test::ConsoleCounts;
using Sorrel::System::String;
using Sorrel::Test::Counting;
using Sorrel::Test::Key;

namespace {

// Declared only: pointers to it are opaque handles.
struct Opaque;

// Reduces a comparison result to -1, 0 or 1, since only its sign matters here: -32 gives 0 - 1 =
// -1.
int Sign(int value) { return (value > 0) - (value < 0); }

} // namespace

TEST(GenericCompare, NumbersOrderByValueAndByPlaceInIdentityMode) {
  int numbers[] = {INT_MIN, 0, 7, 7};
  EXPECT_LT(Compare(numbers[0], numbers[1], COMPARE_CASELESS), 0);
  // 0 minus INT_MIN does not fit in an int, so a comparison by subtraction would overflow here.
  EXPECT_GT(Compare(numbers[1], numbers[0], COMPARE_EXACT), 0);
  for (int mode : {COMPARE_CASELESS, COMPARE_EXACT, COMPARE_DEFAULT, 3})
    EXPECT_EQ(Compare(numbers[2], numbers[3], mode), 0) << "mode " << mode;
  // Equal values at two places are two elements; an element equals itself.
  EXPECT_LT(Compare(numbers[2], numbers[3], COMPARE_IDENTITY), 0);
  EXPECT_GT(Compare(numbers[3], numbers[2], COMPARE_IDENTITY), 0);
  EXPECT_EQ(Compare(numbers[2], numbers[2], COMPARE_IDENTITY), 0);

  // 4294967296 is 2 to the 32nd, whose low 32 bits are all zero: cut to an int it would wrongly
  // equal 0.
  long long keys[] = {0, 4294967296LL, 4294967296LL};
  EXPECT_LT(Compare(keys[0], keys[1], COMPARE_CASELESS), 0);
  EXPECT_GT(Compare(keys[1], keys[0], COMPARE_CASELESS), 0);
  EXPECT_EQ(Compare(keys[1], keys[2], COMPARE_CASELESS), 0);
  EXPECT_NE(Compare(keys[1], keys[2], COMPARE_IDENTITY), 0);
}

TEST(GenericCompare, OtherClassesAreEqualOnlyToThemselves) {
  // Both hold 5 and still differ in every mode; the lower array index, and so the lower address,
  // comes first.
  Counting elements[2] = {Counting(5), Counting(5)};
  for (int mode : {COMPARE_CASELESS, COMPARE_EXACT, COMPARE_IDENTITY}) {
    EXPECT_EQ(Compare(elements[0], elements[0], mode), 0);
    EXPECT_LT(Compare(elements[0], elements[1], mode), 0);
    EXPECT_GT(Compare(elements[1], elements[0], mode), 0);
  }
}

TEST(GenericCompare, PointersFarApartOrderAntisymmetricallyAndTransitively) {
  // Never dereferenced: only the addresses are compared. Spaced so that a
  // difference cut to 32 bits would change sign.
  Counting* pointers[4];
  Opaque* handles[4];
  for (int i = 0; i < 4; ++i) {
    const uintptr_t address = 0x1000 + uintptr_t(i) * 0x1'0000'0008u;
    pointers[i] = reinterpret_cast<Counting*>(address);
    // Neighbouring handles lie 0x180000008 apart. The low 32 bits of that, 0x80000008, are
    // negative as an int, so a cut difference would put handle 1 before handle 0.
    handles[i] = reinterpret_cast<Opaque*>(address + 0x8000'0000u * uintptr_t(i));
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Index order is address order, so checking all 16 pairs covers equality, both directions
      // and every chain of three.
      const int expected = (i > j) - (i < j);
      EXPECT_EQ(Sign(Compare(pointers[i], pointers[j], COMPARE_CASELESS)), expected) << i << "," << j;
      EXPECT_EQ(Sign(Compare(handles[i], handles[j], COMPARE_EXACT)), expected) << i << "," << j;
    }
  }
}

TEST(GenericDispose, DestroyDeletesAPointeeOnceAndReleaseOnlyForgetsIt) {
  Counting::Counts counts;
  auto* object = new Counting(1);
  Counting* element = object;
  Counting* copy = object;
  // Both pointers name one object, so only one of them may destroy it; releasing the copy leaves
  // the object alive for the other.
  Release(copy);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(counts.Destroyed(), 0);
  Destroy(element);
  EXPECT_EQ(element, nullptr);
  EXPECT_EQ(counts.Destroyed(), 1);
  // The pointer is null by now, and both calls must accept that without a second deletion.
  Destroy(element);
  Release(element);
  EXPECT_EQ(counts.Destroyed(), 1);

  // Destroy runs the destructor of the pointee's type.
  struct Derived : Counting {
    // Gives Derived a second counted object: if only the base part were destroyed, one would still
    // be live at the end.
    Counting member;
  };
  Counting* base = new Derived;
  Destroy(base);
  EXPECT_EQ(counts.Live(), 0);
}

TEST(GenericDispose, ElementsHeldByValueAreUntouched) {
  Counting::Counts counts;
  int number = 7;
  Counting value(3);
  // These elements end with their own scope, so a destructor run by Release or Destroy would run a
  // second time there.
  Release(number);
  Destroy(number);
  Release(value);
  Destroy(value);
  EXPECT_EQ(number, 7);
  EXPECT_EQ(value.Value, 3);
  EXPECT_EQ(counts.Destroyed(), 0);
}

TEST(GenericDispose, AnOpaquePointerIsClearedButNotFreed) {
  // No object lives at this address, so an attempt to free it would go wrong. Destroy reports one
  // error instead and still clears the pointer.
  Opaque* handle = reinterpret_cast<Opaque*>(uintptr_t(0x1000));
  ConsoleCounts console;
  Sorrel::Test::ErrorCapture capture;
  Destroy(handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(console.Errors(), 1);
  EXPECT_NE(capture.Text().find("Generic::Destroy - Cannot destroy an object of an incomplete type.\n"),
            std::string::npos);
}

TEST(Variable, AccessorsOfAValueReachTheContent) {
  // Without an argument the content starts at 0 rather than undefined.
  Variable<int> variable;
  EXPECT_EQ(variable.Value(), 0);
  EXPECT_EQ(variable.Pointer(), &variable.Value());
  variable.Reference() = 4;
  EXPECT_EQ(variable.Value(), 4);
  variable.Value() = 5;
  EXPECT_EQ(*variable.Pointer(), 5);

  Variable<int> copy(variable);
  EXPECT_EQ(copy.Value(), 5);
  // A copy has storage of its own, so later changes to one do not show in the other.
  EXPECT_NE(copy.Pointer(), variable.Pointer());
  copy = Variable<int>(9);
  EXPECT_EQ(copy.Value(), 9);
}

TEST(Variable, AccessorsOfAPointerReachThePointee) {
  Counting::Counts counts;
  Counting first(1), second(2);
  {
    Variable<Counting*> variable(&first);
    EXPECT_EQ(variable.Pointer(), &first);
    EXPECT_EQ(&variable.Reference(), &first);
    EXPECT_EQ(variable.Reference().Value, 1);
    // Value is the stored pointer itself, so assigning it makes the holder point elsewhere and
    // leaves the first object unchanged.
    variable.Value() = &second;
    EXPECT_EQ(variable.Pointer(), &second);
    // Only Pointer is asked of an empty holder, because Reference would have no object to refer
    // to.
    Variable<Counting*> empty;
    EXPECT_EQ(empty.Pointer(), nullptr);
  }
  // Dropping the holder leaves what it pointed to alone.
  EXPECT_EQ(counts.Destroyed(), 0);
}

TEST(Variable, CompareDelegatesToTheElementComparison) {
  Variable<int> seven(7), other(7);
  EXPECT_LT(seven.Compare(9, COMPARE_CASELESS), 0);
  for (int mode : {COMPARE_CASELESS, COMPARE_EXACT}) {
    EXPECT_EQ(seven.Compare(7, mode), 0);
    EXPECT_EQ(seven.Compare(other, mode), 0);
  }
  // Both contents are 7 but lie at different addresses, which is what identity mode compares.
  EXPECT_NE(seven.Compare(other, COMPARE_IDENTITY), 0);
  EXPECT_EQ(seven.Compare(seven, COMPARE_IDENTITY), 0);
  // Through the interface, as a tree node or list entry is reached.
  Variant<int>& variant = other;
  EXPECT_EQ(variant.Compare(seven, COMPARE_EXACT), 0);
}

TEST(GenericCompare, ObjectsCompareThemselvesWithTheMode) {
  Key lower("alpha"), upper("ALPHA"), beta("beta");
  Key* pointers[] = {&lower, &upper, &beta};
  struct Case {
    int mode;
    int lowerUpper; // sign of lower against upper
    int lowerBeta;  // sign of lower against beta
  };
  // In exact mode "alpha" follows "ALPHA" because lowercase letters have the higher codes ('a' is
  // 97, 'A' is 65); without case the two are equal.
  const Case cases[] = {
      {COMPARE_CASELESS, 0, -1},
      {COMPARE_EXACT, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(Sign(Compare(lower, upper, c.mode)), c.lowerUpper);
    // Pointers to a type that can compare itself are followed to the objects, so the result
    // matches the one for the objects themselves.
    EXPECT_EQ(Sign(Compare(pointers[0], pointers[1], c.mode)), c.lowerUpper);
    EXPECT_EQ(Sign(Compare(lower, beta, c.mode)), c.lowerBeta);
    // The arguments are swapped here, beta against lower, so the expected sign is negated: -1
    // becomes 1.
    EXPECT_EQ(Sign(Compare(pointers[2], pointers[0], c.mode)), -c.lowerBeta);
  }
  EXPECT_NE(Compare(lower, upper, COMPARE_IDENTITY), 0);
  EXPECT_EQ(Compare(pointers[0], pointers[0], COMPARE_IDENTITY), 0);

  String text("Alpha"), other("aLPHA");
  EXPECT_EQ(Compare(text, other, COMPARE_CASELESS), 0);
  EXPECT_NE(Compare(text, other, COMPARE_EXACT), 0);
}

TEST(GenericCompare, NullObjectPointersOrderFirstWithoutACall) {
  Key key("a");
  Key* null = nullptr;
  Key* present = &key;
  EXPECT_EQ(Compare(null, null, COMPARE_CASELESS), 0);
  EXPECT_LT(Compare(null, present, COMPARE_CASELESS), 0);
  EXPECT_GT(Compare(present, null, COMPARE_EXACT), 0);
  // Compared counts the calls to the key's own comparison. Still 0, it shows that a null on either
  // side is settled before any object is asked.
  EXPECT_EQ(key.Compared, 0);

  Variable<Key*> empty, holding(&key);
  EXPECT_LT(empty.Compare(holding, COMPARE_CASELESS), 0);
  EXPECT_EQ(empty.Compare(nullptr, COMPARE_CASELESS), 0);
  EXPECT_EQ(key.Compared, 0);
  EXPECT_EQ(holding.Compare(&key, COMPARE_EXACT), 0);
  // Two non-null pointers do reach the object, even when both are the same pointer, as here.
  EXPECT_EQ(key.Compared, 1);
}
